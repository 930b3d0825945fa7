#pragma once
#include "NSBitmapImageRep.h"
#include "NSPropertyListValue.h"
#include "YKCameraDistortion.h"
#include "YKVector2.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

/// Estimates a lens model from photographs of a flat checkerboard. Each image gives a grid of inner corners
/// (x per row, y per column, in the order the chessboard finder reports them); the caller keeps the grids it
/// accepts, then one call calibrates over all of them. All images share one size, or that size turned by 90
/// degrees, whose grids are brought back to the reference orientation by exchanging x and y.
class PVCameraCalibrator {
public:
    using Grid = std::vector<std::shared_ptr<YKVector2>>;

    explicit PVCameraCalibrator(double squareLength = 30.0, int x = 5, int y = 5);

    int squareCountX() const { return x_; }
    int squareCountY() const { return y_; }
    double squareLength() const { return squareLength_; }
    /// Set by every detection while no grid is kept; (0, 0) before the first.
    int referenceWidth() const { return referenceWidth_; }
    int referenceHeight() const { return referenceHeight_; }

    /// The board's corners, or nullopt with the localized reason in `message` ("grid_error_bad_format",
    /// "grid_error_beyond_max" for more than 128 corners, "grid_error_not_found", "grid_error_too_small" when the
    /// grid spans less than 40 % of both sides). An image of another size than the reference (or its turn) raises
    /// "PVBadImageSizeException"; bitmaps other than one 8-bit sample raise the bridge's NSInvalidArgumentException.
    std::optional<Grid> detectCornerGridInImage(NSBitmapImageRep& image, std::string* message = nullptr);

    /// Raises "Bad count in corner array" when the grid does not hold x × y corners and "Bad type for corner
    /// array element" when its last element is missing.
    void addCornerGrid(const Grid& grid);
    const std::vector<Grid>& allCornerGrids() const { return cornerGrids_; }
    void removeAllCornerGrids() { cornerGrids_.clear(); }
    /// One array per grid of {"x", "y"} dictionaries.
    NSPropertyListArray cornerGridsPropertyList() const;

    /// Calibrates over the kept grids. With a score or pixel-error pointer the result is rated (attributes
    /// "pixelError" and "score", one line of reprojection error per grid on the standard output); it always
    /// carries a new "uniqueId". nullptr without a reference size or when OpenCV refuses the grids.
    YKCameraDistortionRef calibratedDistortionWithNormalizedScore(float* score, float* pixelError);
    YKCameraDistortionRef calibratedDistortion() { return calibratedDistortionWithNormalizedScore(nullptr, nullptr); }

private:
    double squareLength_;
    int x_, y_;
    int referenceWidth_ = 0, referenceHeight_ = 0;
    std::vector<Grid> cornerGrids_;
};
