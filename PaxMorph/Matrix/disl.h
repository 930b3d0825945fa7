#pragma once
// The bridge from the matrix library to the sparse LU solver.

#include "meml.h"

/// Solves A x = b for a square A (any storage; compressed rows are used as they are, others are converted).
/// Returns a new vector, or null (with a message on standard error) when A is not square. Raises NSException
/// when b does not fit A or the solver reports an error; a singular A gives non-finite values, not an error.
meml_vector* disl_umfpack(const meml_matrix* A, const meml_vector* b);
