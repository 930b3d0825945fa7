/*
 * Moves the free vertices of the mesh so that the displacements of the fixed ones spread smoothly
 * over the source triangles, as in a finite element solution of Laplace's equation. Assembly turns
 * the triangles into one sparse matrix and two right-hand sides, factoring prepares that matrix,
 * and solving uses the factors for x and then y before writing the targets. The three steps must
 * run in this order, as they pass everything through the record's solve system. The factors live
 * only from the factoring step to the end of the two solves.
 */
#include "VLMorpherSolve.h"

#include "NSException.h"

#include <umfpack.h>

#include <algorithm>
#include <cmath>
#include <string>

// Fills k with the diagonal entries 0, 1, 2 and then the pairs 01, 02, 12. Each is the dot product
// of two opposite edges over four times the area. The corners (0,0), (1,0), (0,1) give 1, 0.5,
// 0.5, -0.5, -0.5, 0. The edges add up to zero, so each matrix row does too, and a uniform shift
// costs nothing.
bool VLTriangleStiffness(const double* p0, const double* p1, const double* p2, double k[6]) {
    // Edge vectors opposite each corner, all in the same cyclic direction.
    const double e0x = p2[0] - p1[0], e0y = p2[1] - p1[1];
    const double e1x = p0[0] - p2[0], e1y = p0[1] - p2[1];
    const double e2x = p1[0] - p0[0], e2y = p1[1] - p0[1];
    const double D = e2x * (-e1y) - (-e1x) * e2y; // (p1 - p0) x (p2 - p0): twice the signed area
    const double longest = std::max({e0x * e0x + e0y * e0y, e1x * e1x + e1y * e1y, e2x * e2x + e2y * e2y});
    // Both sides are squared lengths, so the test does not depend on the triangle's size. Written
    // as a negated comparison, it also rejects NaN coordinates and three coincident corners.
    if (!(std::fabs(D) > 1e-14 * longest))
        return false;
    const double scale = 1.0 / (2.0 * std::fabs(D));
    k[0] = (e0x * e0x + e0y * e0y) * scale;
    k[1] = (e1x * e1x + e1y * e1y) * scale;
    k[2] = (e2x * e2x + e2y * e2y) * scale;
    k[3] = (e0x * e1x + e0y * e1y) * scale;
    k[4] = (e0x * e2x + e0y * e2y) * scale;
    k[5] = (e1x * e2x + e1y * e2y) * scale;
    return true;
}

namespace {

/// Index into the six stored entries of a symmetric 3x3 element matrix.
constexpr int kEntry[3][3] = {{0, 3, 4}, {3, 1, 5}, {4, 5, 2}};

// A fixed vertex without a finite target counts as not moved, which keeps NaN out of the
// right-hand sides.
double fixedDisplacement(const _VLVertex& vertex, int axis) {
    const double d = vertex.target[axis] - vertex.source[axis];
    return std::isfinite(d) ? d : 0.0;
}

// Does not return, so callers free what they hold before calling it.
[[noreturn]] void raiseSolverError(const char* step, int status) {
    NSException::raise("disl_umfpack", std::string(step) + " failed with status " + std::to_string(status));
}

} // namespace

// May be called at any time, even twice: the pointer is cleared once the factors are freed.
void VLMorpherReleaseFactorisation(_VLMorpher* record) {
    if (record->solve.numeric) {
        umfpack_di_free_numeric(&record->solve.numeric);
        record->solve.numeric = nullptr;
    }
}

// The vertices first to last, both included, are fixed and their targets are input. The remaining
// vertices become unknowns if a usable triangle touches them; otherwise their targets stay as they
// are.
void VLMorpherAssembleWarpSystem(_VLMorpher* record, int first, int last) {
    _VLSolveSystem& sys = record->solve;
    VLMorpherReleaseFactorisation(record);
    const size_t n = record->vertices.size();
    const size_t m = record->triangles.size();
    auto isFixed = [&](int v) { return v >= first && v <= last; };

    sys.unknownOf.assign(n, -1);
    sys.diagonal.assign(n, 0.0);
    sys.local.resize(6 * m);
    for (size_t t = 0; t < m; ++t) {
        const int* c = record->triangles[t].v;
        double* k = &sys.local[6 * t];
        if (!VLTriangleStiffness(record->vertices[size_t(c[0])].source, record->vertices[size_t(c[1])].source,
                                 record->vertices[size_t(c[2])].source, k)) {
            // NaN in the first entry marks a flat triangle, which the second pass skips.
            k[0] = NAN;
            continue;
        }
        for (int a = 0; a < 3; ++a)
            sys.diagonal[size_t(c[a])] += k[a];
    }

    sys.unknownVertex.clear();
    // A vertex touched only by flat triangles has a zero diagonal. Its row would be empty and make
    // the matrix singular, so it gets no unknown.
    for (size_t i = 0; i < n; ++i)
        if (!isFixed(int(i)) && sys.diagonal[i] > 0) {
            sys.unknownOf[i] = int(sys.unknownVertex.size());
            sys.unknownVertex.push_back(int(i));
        }
    const int U = int(sys.unknownVertex.size());
    sys.unknowns = U;
    sys.bx.assign(size_t(U), 0.0);
    sys.by.assign(size_t(U), 0.0);
    sys.tripletRow.clear();
    sys.tripletCol.clear();
    sys.tripletValue.clear();
    // The matrix arrays may still hold an earlier system here; the later steps test the unknown
    // count before they touch them.
    if (U == 0)
        return;

    for (size_t t = 0; t < m; ++t) {
        const double* k = &sys.local[6 * t];
        if (std::isnan(k[0]))
            continue;
        const int* c = record->triangles[t].v;
        for (int a = 0; a < 3; ++a) {
            const int row = sys.unknownOf[size_t(c[a])];
            if (row < 0)
                continue;
            for (int b = 0; b < 3; ++b) {
                const double value = k[kEntry[a][b]];
                const int col = sys.unknownOf[size_t(c[b])];
                if (col >= 0) {
                    sys.tripletRow.push_back(row);
                    sys.tripletCol.push_back(col);
                    sys.tripletValue.push_back(value);
                } else if (isFixed(c[b])) {
                    // A fixed neighbour's displacement is known, so its term moves to the
                    // right-hand side with the sign changed: an entry of -0.5 and a displacement
                    // of 4 add 2.
                    const _VLVertex& fixedVertex = record->vertices[size_t(c[b])];
                    sys.bx[size_t(row)] -= value * fixedDisplacement(fixedVertex, 0);
                    sys.by[size_t(row)] -= value * fixedDisplacement(fixedVertex, 1);
                }
            }
        }
    }

    // Triplets to rows with duplicates summed, then to columns: the transpose leaves the row indices of each
    // column in increasing order, as the sparse LU expects.
    const size_t T = sys.tripletRow.size();
    // Counts go one place up, so the running sum turns them into row starts: two rows with 1 and 2
    // triplets give 0, 1, 3. The copy in rowFill then serves as the write position of each row.
    sys.rowStart.assign(size_t(U) + 1, 0);
    for (int r : sys.tripletRow)
        ++sys.rowStart[size_t(r) + 1];
    for (int r = 0; r < U; ++r)
        sys.rowStart[size_t(r) + 1] += sys.rowStart[size_t(r)];
    sys.rowFill.assign(sys.rowStart.begin(), sys.rowStart.end() - 1);
    sys.rowCols.resize(T);
    sys.rowValues.resize(T);
    for (size_t p = 0; p < T; ++p) {
        const int position = sys.rowFill[size_t(sys.tripletRow[p])]++;
        sys.rowCols[size_t(position)] = sys.tripletCol[p];
        sys.rowValues[size_t(position)] = sys.tripletValue[p];
    }
    sys.marker.assign(size_t(U), -1);
    int stored = 0, begin = 0;
    for (int r = 0; r < U; ++r) {
        const int end = sys.rowStart[size_t(r) + 1];
        const int start = stored;
        // Rows are compacted in place, which works because the write position never passes the
        // read position. The marker holds where a column was last stored; a place before this
        // row's start belongs to an earlier row, so no reset is needed. Columns 2, 0, 2 with
        // values 1, 3, 4 become columns 2, 0 with values 5, 3.
        for (int p = begin; p < end; ++p) {
            const int col = sys.rowCols[size_t(p)];
            const int at = sys.marker[size_t(col)];
            if (at >= start) {
                sys.rowValues[size_t(at)] += sys.rowValues[size_t(p)];
            } else {
                sys.marker[size_t(col)] = stored;
                sys.rowCols[size_t(stored)] = col;
                sys.rowValues[size_t(stored)] = sys.rowValues[size_t(p)];
                ++stored;
            }
        }
        // The old end is carried over because the row's start is overwritten with its compacted
        // place.
        begin = end;
        sys.rowStart[size_t(r)] = start;
    }
    sys.rowStart[size_t(U)] = stored;

    // The same counting now runs over columns. The matrix is symmetric, so transposing it changes
    // the order of storage but not the system.
    sys.Ap.assign(size_t(U) + 1, 0);
    for (int p = 0; p < stored; ++p)
        ++sys.Ap[size_t(sys.rowCols[size_t(p)]) + 1];
    for (int c = 0; c < U; ++c)
        sys.Ap[size_t(c) + 1] += sys.Ap[size_t(c)];
    sys.rowFill.assign(sys.Ap.begin(), sys.Ap.end() - 1);
    sys.Ai.resize(size_t(stored));
    sys.Ax.resize(size_t(stored));
    for (int r = 0; r < U; ++r)
        for (int p = sys.rowStart[size_t(r)]; p < sys.rowStart[size_t(r) + 1]; ++p) {
            const int position = sys.rowFill[size_t(sys.rowCols[size_t(p)])]++;
            sys.Ai[size_t(position)] = r;
            sys.Ax[size_t(position)] = sys.rowValues[size_t(p)];
        }
}

void VLMorpherFactorWarpSystem(_VLMorpher* record) {
    _VLSolveSystem& sys = record->solve;
    VLMorpherReleaseFactorisation(record);
    if (sys.unknowns == 0)
        return;
    // UMFPACK's default print level is not zero, so zero means the controls have not been filled
    // in yet.
    if (sys.control[UMFPACK_PRL] == 0)
        umfpack_di_defaults(sys.control);
    void* symbolic = nullptr;
    int status = umfpack_di_symbolic(sys.unknowns, sys.unknowns, sys.Ap.data(), sys.Ai.data(), sys.Ax.data(), &symbolic,
                                     sys.control, nullptr);
    if (status < 0) {
        umfpack_di_free_symbolic(&symbolic);
        raiseSolverError("umfpack_di_symbolic", status);
    }
    status =
        umfpack_di_numeric(sys.Ap.data(), sys.Ai.data(), sys.Ax.data(), symbolic, &sys.numeric, sys.control, nullptr);
    // The symbolic analysis serves only the numeric step, and freeing it before the status check
    // covers failure as well.
    umfpack_di_free_symbolic(&symbolic);
    sys.factorStatus = status;
    // A singular system still factorises (with a warning); its non-finite values are caught after the solve.
    if (status < 0) {
        VLMorpherReleaseFactorisation(record);
        raiseSolverError("umfpack_di_numeric", status);
    }
}

void VLMorpherSolveWarpSystem(_VLMorpher* record) {
    _VLSolveSystem& sys = record->solve;
    if (sys.unknowns == 0 || !sys.numeric)
        return;
    const size_t n = size_t(sys.unknowns);
    sys.ux.assign(n, 0.0);
    sys.uy.assign(n, 0.0);
    // The solver's workspace lives in the record too, so a warm pass allocates nothing here.
    sys.workIndices.resize(n);
    sys.workValues.resize(5 * n);
    int statusX =
        umfpack_di_wsolve(UMFPACK_A, sys.Ap.data(), sys.Ai.data(), sys.Ax.data(), sys.ux.data(), sys.bx.data(),
                          sys.numeric, sys.control, nullptr, sys.workIndices.data(), sys.workValues.data());
    int statusY =
        umfpack_di_wsolve(UMFPACK_A, sys.Ap.data(), sys.Ai.data(), sys.Ax.data(), sys.uy.data(), sys.by.data(),
                          sys.numeric, sys.control, nullptr, sys.workIndices.data(), sys.workValues.data());
    // Freed before the checks, so an error raised below does not leave the factors behind. Another
    // solve needs a new factorisation.
    VLMorpherReleaseFactorisation(record);
    if (statusX < 0)
        raiseSolverError("umfpack_di_solve", statusX);
    if (statusY < 0)
        raiseSolverError("umfpack_di_solve", statusY);
    for (int u = 0; u < sys.unknowns; ++u) {
        _VLVertex& vertex = record->vertices[size_t(sys.unknownVertex[size_t(u)])];
        const double x = vertex.source[0] + sys.ux[size_t(u)];
        const double y = vertex.source[1] + sys.uy[size_t(u)];
        // The unknowns are displacements, hence the added source. If either axis is not finite,
        // both fall back to the source, so a vertex never moves on one axis alone.
        if (std::isfinite(x) && std::isfinite(y)) {
            vertex.target[0] = x;
            vertex.target[1] = y;
        } else {
            vertex.target[0] = vertex.source[0];
            vertex.target[1] = vertex.source[1];
        }
    }
}

// For a square with fixed corners and one free vertex at its centre, moving two corners by 2 in x
// and leaving two in place moves the centre by 1.
void VLMorpherSolveDependentVertices(_VLMorpher* record, int first, int last) {
    VLMorpherAssembleWarpSystem(record, first, last);
    VLMorpherFactorWarpSystem(record);
    VLMorpherSolveWarpSystem(record);
}
