/*
 * Solves a square linear system with UMFPACK in its usual order of symbolic analysis, numeric
 * factorisation and solve, releasing each factor object before an error is raised.
 */
#include "disl.h"

#include "NSException.h"

#include <umfpack.h>

#include <cstdio>
#include <string>

namespace {

[[noreturn]] void raiseSolverError(const char* step, int status) {
    NSException::raise("disl_umfpack", std::string(step) + " failed with status " + std::to_string(status));
}

} // namespace

meml_vector* disl_umfpack(const meml_matrix* A, const meml_vector* b) {
    if (A->rows != A->cols) {
        std::fputs("disl_umfpack: Matrix not symmertic!\n", stderr);
        return nullptr;
    }
    const int n = A->rows;
    if (b->dim != n)
        meml_raise("Error : Vector dimension must agree!");
    // Owns the converted copy until return, since c points into its storage.
    meml_matrix_ptr converted;
    if (A->type != MEML_CRS)
        converted.reset(meml_matrix_convert(MEML_CRS, A));
    const meml_crs* c = static_cast<const meml_crs*>((converted ? converted.get() : A)->storage);
    meml_vector_ptr x(meml_vector_new(n));
    // UMFPACK rejects a dimension of zero, so the empty system is answered here.
    if (n == 0)
        return x.release();

    // The compressed rows of A read as compressed columns are A's transpose: solving the transposed system
    // solves A x = b.
    double control[UMFPACK_CONTROL];
    umfpack_di_defaults(control);
    void* symbolic = nullptr;
    void* numeric = nullptr;
    int status = umfpack_di_symbolic(n, n, c->rowPtr, c->colIdx, c->values, &symbolic, control, nullptr);
    // Negative statuses are errors; a singular matrix gives a positive warning and passes on.
    if (status < 0) {
        umfpack_di_free_symbolic(&symbolic);
        raiseSolverError("umfpack_di_symbolic", status);
    }
    status = umfpack_di_numeric(c->rowPtr, c->colIdx, c->values, symbolic, &numeric, control, nullptr);
    // The numeric object does not depend on the symbolic one, which can go before the status is
    // checked.
    umfpack_di_free_symbolic(&symbolic);
    if (status < 0) {
        umfpack_di_free_numeric(&numeric);
        raiseSolverError("umfpack_di_numeric", status);
    }
    status =
        umfpack_di_solve(UMFPACK_At, c->rowPtr, c->colIdx, c->values, x->values, b->values, numeric, control, nullptr);
    umfpack_di_free_numeric(&numeric);
    if (status < 0)
        raiseSolverError("umfpack_di_solve", status);
    // Ownership passes to the caller; until here x is freed if something raises.
    return x.release();
}
