#pragma once
#include <memory>

/// A similarity transform: a source point s maps to R(angle) * (scale * s) + translation, R rotating
/// counter-clockwise. `bounds` holds minimum x, minimum y, width and height of the destination points.
struct _YKAffineTransform2 {
    double translation[2];
    double angle; ///< radians
    double scale;
    double bounds[4];
};

/// Fits a similarity transform (uniform scale, rotation, translation) carrying one ordered point set onto
/// another. Pairs are added together, so both lists always have the same length.
class YKAffineMatcher {
public:
    YKAffineMatcher();
    ~YKAffineMatcher();
    YKAffineMatcher(const YKAffineMatcher&) = delete;
    YKAffineMatcher& operator=(const YKAffineMatcher&) = delete;

    void addPointWithSourceCoords(const double source[2], const double destination[2]);
    /// Empties both lists; their storage stays allocated for the next fit.
    void removeAllPoints();
    /// Fills `transform`; false for a null pointer or when no pairs were added (the bounds are then
    /// meaningless). The scale is the ratio of the two polyline lengths in the order the pairs were added.
    bool evalAffineTranform(_YKAffineTransform2* transform) const;

private:
    struct Vars;
    void allocateInternal();
    void freeInternal();
    Vars* _vars = nullptr;
};
