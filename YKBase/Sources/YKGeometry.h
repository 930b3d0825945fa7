#pragma once

/// A 2-D point or vector of doubles.
struct YkxVector2 {
    double x;
    double y;
};

/// Signed angle in radians from u to v, in [-pi, pi], positive for a counter-clockwise turn.
/// 0 when either vector has zero length.
double YKSignedAngleBetweenVectors(const double u[2], const double v[2]);

/// Solves A x = b for a 3x3 matrix A given row-major. Gaussian elimination with partial pivoting;
/// false (x untouched) when a pivot is exactly 0. Nearly singular matrices give large values, not failure.
bool YKSolve3x3(double x[3], const double A[9], const double b[3]);

/// Inverts a row-major 3x3 matrix into `out` (which may be `in` itself). False when singular; the columns
/// found before the failure are already written.
bool YKInvert3x3(double out[9], const double in[9]);
