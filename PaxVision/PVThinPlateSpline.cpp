/*
 * Fits a thin-plate spline to scattered points and evaluates it anywhere in the plane. Points are
 * collected first; solving inverts one dense matrix of pairwise basis values with an affine
 * border, then multiplies the inverse by the stored values to get the weights. Evaluation combines
 * the weights with the same stored points, so points added after a successful solve have no effect
 * until the next one. The free functions at the end pick an instantiation by number and do nothing
 * on a null spline.
 */
#include "PVThinPlateSpline.h"

#include "YKDebug.h"

#include <cblas.h>
#include <cmath>

extern "C" {
void sgetrf_(const int* m, const int* n, float* a, const int* lda, int* ipiv, int* info);
void sgetri_(const int* n, float* a, const int* lda, const int* ipiv, float* work, const int* lwork, int* info);
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work, const int* lwork, int* info);
}

namespace PVThinPlateSplineNS {

namespace {

float basisOfDifference(float dx, float dy) {
    const float r = std::sqrt(dx * dx + dy * dy);
    // ln 0 is minus infinity and 0 times that is NaN, so coincident points need the explicit 0. At
    // r = 2 the value is 4 · 0.693 ≈ 2.77.
    return r == 0 ? 0.0f : r * r * std::log(r);
}

/// The row-major array goes to the column-major routines as it is: they invert the transpose, whose transpose
/// is the inverse.
template <class T, class Getrf, class Getri> bool invertWith(matrix<T>& m, Getrf getrf, Getri getri) {
    const int n = m.rows;
    if (n != m.columns)
        return false;
    // LAPACK demands a leading dimension of at least 1, so an empty matrix never reaches it.
    if (n == 0)
        return true;
    std::vector<int> pivots(static_cast<size_t>(n));
    std::vector<T> work(size_t(n) * size_t(n));
    // More than the n entries getri needs at least; for the largest solve, n = 2048 + 3, it is
    // 4,206,601 and fits an int.
    const int lwork = n * n;
    int info = 0;
    getrf(&n, &n, m.elements.data(), &n, pivots.data(), &info);
    // A positive info marks a zero pivot, a singular matrix. The elements have been overwritten by
    // the factors by now, so a failure does not leave the input intact.
    if (info != 0)
        return false;
    getri(&n, m.elements.data(), &n, pivots.data(), work.data(), &lwork, &info);
    return info == 0;
}

} // namespace

float radialbasis(const vec<float, 2>& p, const vec<float, 2>& q) {
    return basisOfDifference(p.v[0] - q.v[0], p.v[1] - q.v[1]);
}

float radialbasis(const vec<double, 2>& p, const vec<double, 2>& q) {
    return basisOfDifference(float(p.v[0] - q.v[0]), float(p.v[1] - q.v[1]));
}

bool invert(matrix<float>& m) { return invertWith(m, sgetrf_, sgetri_); }
bool invert(matrix<double>& m) { return invertWith(m, dgetrf_, dgetri_); }

matrix<float> multiply(const matrix<float>& a, const matrix<float>& b) {
    matrix<float> c(a.rows, b.columns);
    if (a.rows && b.columns && a.columns)
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, a.rows, b.columns, a.columns, 1.0f,
                    a.elements.data(), a.columns, b.elements.data(), b.columns, 0.0f, c.elements.data(), c.columns);
    return c;
}

matrix<double> multiply(const matrix<double>& a, const matrix<double>& b) {
    matrix<double> c(a.rows, b.columns);
    if (a.rows && b.columns && a.columns)
        cblas_dgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, a.rows, b.columns, a.columns, 1.0, a.elements.data(),
                    a.columns, b.elements.data(), b.columns, 0.0, c.elements.data(), c.columns);
    return c;
}

template <int D, int N, class T> void ThinPlateSpline<D, N, T>::addPoint(const float* position, const float* values) {
    vec<T, 2> p{{T(position[0]), T(position[1])}};
    vec<T, N> v;
    for (int c = 0; c < N; ++c)
        v.v[c] = T(values[c]);
    points_.push_back(p);
    values_.push_back(v);
}

template <int D, int N, class T> bool ThinPlateSpline<D, N, T>::solve(float lambda) {
    // Cleared first, so each early return leaves evaluate on the mean and not on weights from an
    // earlier solve.
    solved_ = false;
    const size_t count = points_.size();
    // The affine part has three unknowns per value, so two points or fewer would make the matrix
    // singular.
    if (count <= 2)
        return false;
    if (count > size_t(kMaxSolvedPoints)) {
        YKLogWarning("thin-plate spline of {} points not solved: more than {}", count, kMaxSolvedPoints);
        return false;
    }
    const auto n = int32_t(count);
    // The basis values fill the top left n × n block, bordered by 1, x and y of each point; the
    // diagonal and the bottom right 3 × 3 block stay 0 from construction. Points all on one line,
    // or a repeated point without regularisation, make the matrix singular.
    matrix<T> L(n + 3, n + 3);
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = i + 1; j < n; ++j)
            L(i, j) = L(j, i) = T(radialbasis(points_[size_t(i)], points_[size_t(j)]));
        L(i, n) = L(n, i) = 1;
        L(i, n + 1) = L(n + 1, i) = points_[size_t(i)].v[0];
        L(i, n + 2) = L(n + 2, i) = points_[size_t(i)].v[1];
    }
    if (lambda > 0) {
        float sum = 0;
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = i + 1; j < n; ++j) {
                const float dx = float(points_[size_t(i)].v[0] - points_[size_t(j)].v[0]);
                const float dy = float(points_[size_t(i)].v[1] - points_[size_t(j)].v[1]);
                sum += 2 * std::sqrt(dx * dx + dy * dy);
            }
        // The mean distance over all n² ordered pairs, self-pairs included. Points (0, 0), (3, 0)
        // and (0, 4) give 2 · (3 + 4 + 5) = 24 and alpha = 24 / 9 ≈ 2.67; lambda 0.1 then puts
        // about 0.71 on the diagonal.
        const float alpha = sum / (float(n) * float(n));
        for (int32_t i = 0; i < n; ++i)
            L(i, i) = T(alpha * alpha * lambda);
    }
    if (!invert(L))
        return false;
    // The last three rows stay 0: they require the weights to sum to 0, also when multiplied by x
    // or by y.
    matrix<T> V(n + 3, N);
    for (int32_t i = 0; i < n; ++i)
        for (int c = 0; c < N; ++c)
            V(i, c) = values_[size_t(i)].v[c];
    weights_ = multiply(L, V);
    solved_ = true;
    return true;
}

template <int D, int N, class T>
void ThinPlateSpline<D, N, T>::evaluate(const float* position, float* values) const {
    if (!solved_) {
        for (int c = 0; c < N; ++c) {
            T sum = 0;
            for (const auto& v : values_)
                sum += v.v[c];
            values[c] = float(values_.size() > 1 ? sum / T(values_.size()) : sum);
        }
        return;
    }
    const int32_t n = weights_.rows - 3;
    const vec<T, 2> at{{T(position[0]), T(position[1])}};
    T f[N] = {};
    for (int32_t i = 0; i < n; ++i) {
        const T u = T(radialbasis(points_[size_t(i)], at));
        for (int c = 0; c < N; ++c)
            f[c] += weights_(i, c) * u;
    }
    // Rows n, n + 1 and n + 2 of the weights hold the constant and the slopes in x and y.
    for (int c = 0; c < N; ++c)
        values[c] = float(f[c] + weights_(n, c) + weights_(n + 1, c) * at.v[0] + weights_(n + 2, c) * at.v[1]);
}

template class ThinPlateSpline<2, 1, float>;
template class ThinPlateSpline<2, 1, double>;
template class ThinPlateSpline<2, 3, float>;
template class ThinPlateSpline<2, 3, double>;

} // namespace PVThinPlateSplineNS

using namespace PVThinPlateSplineNS;

// The caller owns the result and releases it with PVThinPlateSplineDestroy. The type also fixes
// the length of the values arrays: 1 float for types 0 and 1, 3 floats for 2 and 3.
ThinPlateSplineBase* PVThinPlateSplineCreate(int type) {
    switch (type) {
    case 0:
        return new ThinPlateSpline<2, 1, float>;
    case 1:
        return new ThinPlateSpline<2, 1, double>;
    case 2:
        return new ThinPlateSpline<2, 3, float>;
    case 3:
        return new ThinPlateSpline<2, 3, double>;
    default:
        return nullptr;
    }
}

void PVThinPlateSplineDestroy(ThinPlateSplineBase* spline) { delete spline; }

void PVThinPlateSplineAddPoint(ThinPlateSplineBase* spline, const float position[2], const float* values) {
    if (spline)
        spline->addPoint(position, values);
}

bool PVThinPlateSplineSolve(ThinPlateSplineBase* spline, float regularisation) {
    return spline && spline->solve(regularisation);
}

void PVThinPlateSplineEvaluate(ThinPlateSplineBase* spline, const float position[2], float* values) {
    if (spline)
        spline->evaluate(position, values);
}
