/*
 * Computes signed angles and solves small linear systems in double precision. YKInvert3x3() calls
 * YKSolve3x3() once for each unit vector and gathers the solutions as columns. Failure is reported
 * through the return value alone.
 */
#include "YKGeometry.h"

#include <algorithm>
#include <cmath>

double YKSignedAngleBetweenVectors(const double u[2], const double v[2]) {
    const double lengths = (u[0] * u[0] + u[1] * u[1]) * (v[0] * v[0] + v[1] * v[1]);
    // Written as a negation so that a NaN length also gives 0.
    if (!(lengths > 0))
        return 0;
    // Rounding can push the cosine of parallel vectors slightly past 1, where acos() gives NaN.
    const double c = std::clamp((u[0] * v[0] + u[1] * v[1]) / std::sqrt(lengths), -1.0, 1.0);
    const double angle = std::acos(c);
    // The sign of the cross product gives the direction: from (1, 0) to (0, -1) it is -1, so the
    // angle is -pi/2. Opposite vectors have a cross product of 0 and give +pi.
    return u[0] * v[1] - u[1] * v[0] < 0 ? -angle : angle;
}

bool YKSolve3x3(double x[3], const double A[9], const double b[3]) {
    // Working copy with b as a fourth column; rows are reached through the permutation, never moved.
    double m[3][4];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            m[r][c] = A[3 * r + c];
        m[r][3] = b[r];
    }
    int perm[3] = {0, 1, 2};
    for (int col = 0; col < 2; ++col) {
        // Taking the largest remaining entry as pivot keeps every factor at 1 or below in
        // magnitude, which limits the growth of rounding errors.
        int best = col;
        for (int k = col + 1; k < 3; ++k)
            if (std::fabs(m[perm[k]][col]) > std::fabs(m[perm[best]][col]))
                best = k;
        if (m[perm[best]][col] == 0)
            return false;
        std::swap(perm[col], perm[best]);
        const double* pivotRow = m[perm[col]];
        for (int k = col + 1; k < 3; ++k) {
            double* row = m[perm[k]];
            const double factor = row[col] / pivotRow[col];
            for (int c = col; c < 4; ++c)
                row[c] -= factor * pivotRow[c];
        }
    }
    if (m[perm[2]][2] == 0)
        return false;
    double result[3];
    result[2] = m[perm[2]][3] / m[perm[2]][2];
    // Back substitution: row 1 needs result[2], and row 0 needs both later results, so the order
    // must run downwards.
    for (int j = 1; j >= 0; --j) {
        const double* row = m[perm[j]];
        if (row[j] == 0)
            return false;
        double sum = row[3];
        for (int k = j + 1; k < 3; ++k)
            sum -= row[k] * result[k];
        result[j] = sum / row[j];
    }
    std::copy(result, result + 3, x);
    return true;
}

bool YKInvert3x3(double out[9], const double in[9]) {
    // The columns are written while later ones are still being solved, so read from a private copy:
    // inverting a matrix in place must not solve against half-overwritten input.
    double source[9];
    std::copy(in, in + 9, source);
    for (int j = 0; j < 3; ++j) {
        const double unit[3] = {j == 0 ? 1.0 : 0.0, j == 1 ? 1.0 : 0.0, j == 2 ? 1.0 : 0.0};
        double column[3];
        if (!YKSolve3x3(column, source, unit))
            return false;
        // Solution j is column j of the inverse; for j = 1 it fills the elements 1, 4 and 7.
        out[j] = column[0];
        out[3 + j] = column[1];
        out[6 + j] = column[2];
    }
    return true;
}
