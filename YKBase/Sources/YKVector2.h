#pragma once
#include <memory>

/// A 2-D point as an object (shared by reference where the model keeps points).
class YKVector2 {
public:
    YKVector2() = default;
    YKVector2(double x, double y) : _vec{x, y} {}
    static std::shared_ptr<YKVector2> vector(double x, double y) { return std::make_shared<YKVector2>(x, y); }

    double x() const { return _vec[0]; }
    void setX(double x) { _vec[0] = x; }
    double y() const { return _vec[1]; }
    void setY(double y) { _vec[1] = y; }
    /// The two doubles inside the object; valid as long as the object lives.
    double* coords() { return _vec; }
    const double* coords() const { return _vec; }
    void setCoords(const double coords[2]) {
        _vec[0] = coords[0];
        _vec[1] = coords[1];
    }

private:
    double _vec[2] = {0, 0};
};
