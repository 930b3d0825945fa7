#pragma once
#include "NSGeometry.h"

#include <memory>
#include <string>
#include <vector>

/// One correspondence point handed from the document to the engine. x and y are fractions of the render
/// frame (0 to 1 across its width and height), z is a depth: where a warped image folds over itself the
/// nearest surface wins. The path flags give the curve structure: `first` opens a path, `closing` stands for
/// a repetition of the path's first point and is not a mesh vertex itself. All accessors copy values.
class PMLandmark {
public:
    PMLandmark() = default;
    explicit PMLandmark(const float coords[3], bool first = false, bool closing = false);
    static std::shared_ptr<PMLandmark> landmarkWithCoords(const float coords[3]) {
        return std::make_shared<PMLandmark>(coords);
    }

    void setCoords(const float coords[3]);
    void getCoords(float coords[3]) const;
    void setRGB(const float rgb[3]);
    void getRGB(float rgb[3]) const;
    bool isFirst() const { return _first; }
    void setIsFirst(bool first) { _first = first; }
    bool isClosing() const { return _closing; }
    void setClosing(bool closing) { _closing = closing; }
    /// A free integer for the caller; the engine never reads it.
    int tag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }

    float x() const { return _coords[0]; }
    float y() const { return _coords[1]; }
    float z() const { return _coords[2]; }

    /// Scales x and y about the frame centre: x' = (x - 0.5) * r[0] + 0.5, likewise y; z unchanged.
    void transformRatio(const double r[2]);
    /// Maps x and y into the rectangle: x' = x * width + origin.x, y' = y * height + origin.y; z unchanged.
    void transformToRect(const NSRect& rect);
    /// "(x, y, z)" with six decimals.
    std::string description() const;

private:
    float _coords[3] = {0, 0, 0};
    float _rgb[3] = {1, 1, 1};
    bool _first = false;
    bool _closing = false;
    int _tag = 0;
};

using PMLandmarkList = std::vector<std::shared_ptr<PMLandmark>>;
