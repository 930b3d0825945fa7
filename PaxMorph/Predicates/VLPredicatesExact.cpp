// The exact side of the mesh predicates, reached only when the double evaluation cannot decide a sign
// (nearly collinear or nearly co-circular points). Kept in its own library so that only this file is built
// with the exact-arithmetic headers and their rounding-mode flag.

#include "VLPredicates.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;

bool finite(const double p[2]) {
    return std::isfinite(p[0]) && std::isfinite(p[1]);
}

Kernel::Point_2 point(const double p[2]) {
    return Kernel::Point_2(p[0], p[1]);
}

} // namespace

int VLOrientationExact(const double a[2], const double b[2], const double c[2]) {
    if (!finite(a) || !finite(b) || !finite(c))
        return 0;
    return int(CGAL::orientation(point(a), point(b), point(c)));
}

int VLInCircleExact(const double a[2], const double b[2], const double c[2], const double d[2]) {
    if (!finite(a) || !finite(b) || !finite(c) || !finite(d))
        return 0;
    return int(CGAL::side_of_oriented_circle(point(a), point(b), point(c), point(d)));
}
