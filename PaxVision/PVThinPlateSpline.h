#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

/// Thin-plate splines from scattered 2-D points to 1 or 3 values, with optional regularisation (smoothing). The
/// dense system is inverted once on LAPACK and evaluated anywhere; every interface takes and returns floats.
namespace PVThinPlateSplineNS {

/// Dense row-major matrix, zero after construction.
template <class T> struct matrix {
    std::vector<T> elements;
    int32_t columns = 0;
    int32_t rows = 0;
    matrix() = default;
    matrix(int32_t rows_, int32_t columns_)
        : elements(size_t(rows_) * size_t(columns_), T(0)), columns(columns_), rows(rows_) {}
    T& operator()(int32_t r, int32_t c) { return elements[size_t(r) * size_t(columns) + size_t(c)]; }
    const T& operator()(int32_t r, int32_t c) const { return elements[size_t(r) * size_t(columns) + size_t(c)]; }
};

template <class T, int N> struct vec {
    T v[N];
};

/// The largest number of control points a solve takes on. The dense system grows as n² in memory and n³ in time:
/// 1000 points take 0.4 s on reference LAPACK, 2048 about 3.5 s, while the 47,000 points a full-size photo can
/// yield would need 17 GB and hours. Beyond the limit `solve` declines with a warning, like a singular system,
/// and evaluation gives the mean of the values.
inline constexpr int32_t kMaxSolvedPoints = 2048;

class ThinPlateSplineBase {
public:
    virtual ~ThinPlateSplineBase() = default;
    virtual void addPoint(const float* position, const float* values) = 0;
    virtual bool solve(float regularisation) = 0;
    virtual void evaluate(const float* position, float* values) const = 0;
};

template <int D, int N, class T> class ThinPlateSpline : public ThinPlateSplineBase {
    static_assert(D == 2, "splines of the plane only");

public:
    void addPoint(const float* position, const float* values) override;
    /// Builds and inverts the system; false (and unsolved) for 2 points or fewer, a singular system or more than
    /// kMaxSolvedPoints points.
    bool solve(float regularisation) override;
    /// Solved: the spline at the position; unsolved: the mean of the stored values (0 without points).
    void evaluate(const float* position, float* values) const override;

    bool isSolved() const { return solved_; }
    const matrix<T>& weights() const { return weights_; }

private:
    bool solved_ = false;
    matrix<T> weights_;
    std::vector<vec<T, 2>> points_;
    std::vector<vec<T, N>> values_;
};

/// U(|p − q|) = r² ln r (0 at r = 0), in single precision; differences of double points are rounded first.
float radialbasis(const vec<float, 2>& p, const vec<float, 2>& q);
float radialbasis(const vec<double, 2>& p, const vec<double, 2>& q);
/// Inverts a square matrix in place (LU with partial pivoting); false when LAPACK reports a failure.
bool invert(matrix<float>& m);
bool invert(matrix<double>& m);
matrix<float> multiply(const matrix<float>& a, const matrix<float>& b);
matrix<double> multiply(const matrix<double>& a, const matrix<double>& b);

} // namespace PVThinPlateSplineNS

/// Types: 0 one float value, 1 one value in double, 2 three float values, 3 three values in double; NULL for any
/// other type.
PVThinPlateSplineNS::ThinPlateSplineBase* PVThinPlateSplineCreate(int type);
void PVThinPlateSplineDestroy(PVThinPlateSplineNS::ThinPlateSplineBase* spline);
void PVThinPlateSplineAddPoint(PVThinPlateSplineNS::ThinPlateSplineBase* spline, const float position[2],
                               const float* values);
bool PVThinPlateSplineSolve(PVThinPlateSplineNS::ThinPlateSplineBase* spline, float regularisation);
void PVThinPlateSplineEvaluate(PVThinPlateSplineNS::ThinPlateSplineBase* spline, const float position[2],
                               float* values);
