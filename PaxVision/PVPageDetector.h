#pragma once
#include "PVImageAdapter.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

/// One pair of doubles: a page corner in the adapter's pixel grid, y pointing up.
struct PVPageCorner {
    double x = 0, y = 0;
};

/// Finds the four corners of a sheet of paper in a photograph.
/// Type 0, our own detector, returns top-left, top-right, bottom-left, bottom-right (as seen in the picture);
/// type 1, a contour-based rectangle search, returns bottom-left, bottom-right, top-right, top-left.
class PVPageDetector {
public:
    /// Writes four corners and returns true, or returns false. Raises NSInvalidArgumentException
    /// "corners == NULL" for a null array and, for type 0, a format exception for layouts other than 32RGBA and
    /// 32BGRA and "aLevelPrecision should be 1, 2, 3" for a precision outside 0…2. Precision 0 is the fastest
    /// search. An empty adapter finds nothing.
    static bool detectPageCorners(PVPageCorner* corners, int type, int precision, const PVImageAdapterRef& adapter);
    static bool detectPageCorners(PVPageCorner* corners, int precision, const PVImageAdapterRef& adapter) {
        return detectPageCorners(corners, 0, precision, adapter);
    }
};

/// The own detector's stages, public for tests.
namespace CornerDetection {

/// Working size, edge threshold, distance suppression and angle step of a level (1, 2 or 3).
struct LevelSettings {
    int width, height, edgeThreshold, distanceSuppression, angleStep;
};
/// Raises NSInvalidArgumentException "aLevelPrecision should be 1, 2, 3" for other levels.
LevelSettings settingsForLevel(int level, bool landscape);

/// A candidate quadrilateral's measures; the corners are in formation order, roles index into them (−1: none).
struct Quad {
    std::vector<cv::Point> corners;
    int topRight = -1, bottomRight = -1, topLeft = -1, bottomLeft = -1;
    float angleError = 0;
    float aspect = 0;
    int32_t area = 0;
    int32_t supportedSides = 0;
};

/// Fills the roles from the corners; false when one cannot be filled.
bool assignRoles(Quad& quad, int workingWidth);
/// Mean width and height of the quad with roles, giving aspect and area.
void measureShape(Quad& quad);
/// Whether area and aspect pass: area ≥ 15000 and 0.35 ≤ aspect ≤ 1.
bool passesShape(const Quad& quad);

/// Corners of the best quadrilateral in source pixels (rows downward): top-left, top-right, bottom-left,
/// bottom-right; empty when none passes. `source` has four 8-bit channels.
std::vector<cv::Point> detect(const cv::Mat& source, int level);

} // namespace CornerDetection
