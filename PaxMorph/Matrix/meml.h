#pragma once
// A small library of vectors and matrices over plain records: double and integer vectors, and one matrix
// header over four storage types. Row and column indices are 0-based. Every record made by a `_new`, `_copy`
// or `_convert` function is released by the matching `_free`; the RAII holders at the end of this file pair
// them. Misuse (indices out of range, mismatched dimensions) and failed allocations raise NSException with
// the library's message as the name; the library never ends the process.

#include <memory>

struct meml_vector {
    double* values;
    int dim;
};

struct meml_ivector {
    int* values;
    int dim;
};

/// Storage types of a matrix.
enum {
    MEML_DENSE = 0,   ///< dense, column-major: element (i, j) at data[i + j * rows]
    MEML_DENSE_1 = 1, ///< dense like type 0; differs only in how it is copied and converted
    MEML_SSML = 2,    ///< linked sparse S-Matrix
    MEML_CRS = 3,     ///< compressed rows
};

struct meml_matrix {
    void* storage;
    int type;
    int rows;
    int cols;
    char flag; ///< always 'n'
};

struct meml_dense {
    double* data;
    int cols;
    int rows;
    int maxDim;
};

/// One stored element of an S-Matrix, linked into its row (increasing columns after the head) and its column.
struct ssml_element {
    double value;
    int col;
    int row;
    ssml_element* nextInRow;
    ssml_element* nextInCol;
};

/// Row head i is the diagonal element (i, i) itself; the column chain of column j starts at head j.
struct ssml_matrix {
    ssml_element* heads; ///< max(rows, cols) heads
    int* colCounts;      ///< elements per column, the head included
    int* rowCounts;      ///< elements per row, the head included
    int cols;
    int rows;
    int headCount;
    long elementCount;
    ssml_element** colTails; ///< last element of each column chain
};

/// Compressed rows: the entries of row i are rowPtr[i] ... rowPtr[i + 1] - 1, in increasing column order.
struct meml_crs {
    int* rowPtr; ///< rows + 1 entries
    int* colIdx;
    double* values;
    int count;
    int rows;
    int cols;
    int maxDim;
};

// Vectors
meml_vector* meml_vector_new(int n);
meml_vector* meml_vector_alloc(int n);
void meml_vector_free(meml_vector* v);
meml_ivector* meml_ivector_new(int n);
meml_ivector* meml_ivector_copy(const meml_ivector* v);
void meml_ivector_free(meml_ivector* v);
/// Sets v[i]; 1 (and nothing set) when i is outside the vector, else 0.
int meml_vector_element_set(meml_vector* v, long i, double x);
meml_vector* meml_vector_add(const meml_vector* a, const meml_vector* b);
meml_vector* meml_vector_sum(const meml_vector* a, const meml_vector* b);
double meml_vector_norm_max(const meml_vector* v);
/// Sorts the keys in place and returns the permutation that sorted them.
meml_ivector* meml_ivector_sort_index(meml_ivector* keys);
/// Sorts keys[first ... last] ascending and applies every swap to `companion` too. Not stable.
void meml_ivector_qsort(int* keys, int* companion, int first, int last);
void meml_ivector_qsort_rows(int* keys, int* companion, int first, int last);

// Matrices
/// Null for an unknown type.
meml_matrix* meml_matrix_new(int type, int rows, int cols);
void meml_matrix_free(meml_matrix* m);
void meml_matrix_dims(const meml_matrix* m, int* rows, int* cols, int* type);
double meml_matrix_element_get_f(const meml_matrix* m, int i, int j);
/// Sparse storage does not insert a zero that is absent; a stored element set to 0 stays stored.
void meml_matrix_element_set(meml_matrix* m, int i, int j, double x);
void meml_matrix_element_add(meml_matrix* m, int i, int j, double x);
void meml_matrix_element_add_checked(meml_matrix* m, int i, int j, double x);
/// Copies row i into v (which must hold cols values).
void meml_matrix_row_get(const meml_matrix* m, meml_vector* v, int i);
/// Row i becomes an identity row: every stored entry 0, the diagonal 1.
void meml_matrix_row_dirichlet(meml_matrix* m, int i);
meml_matrix* meml_matrix_copy(const meml_matrix* m);
meml_matrix* meml_matrix_convert(int type, const meml_matrix* m);
/// Copies the rectangle (i1, j1) ... (i2, j2) of m into target at (ti, tj); 1 when it does not fit, else 0.
int meml_matrix_part_copy(const meml_matrix* m, int i1, int j1, int i2, int j2, meml_matrix* target, int ti, int tj);
/// Library set-up: plot option 'g', 'f', 'b' or 'n', an integer option and a tolerance.
void meml_init(char plotOption, int intOption, double tolerance);

// S-Matrix
ssml_matrix* ssml_new(int rows, int cols);
void ssml_free(ssml_matrix* s);
ssml_element* ssml_element_new(ssml_matrix* s, int i, int j, double value);
double ssml_element_get(const ssml_matrix* s, int i, int j);
void ssml_element_set(ssml_matrix* s, int i, int j, double x);
void ssml_element_add(ssml_matrix* s, int i, int j, double x);
/// The stored entries of row i in list order (head first, left out when its value is 0). The arrays must hold
/// the row's element count; returns the number written.
int ssml_ls_row_get(const ssml_matrix* s, int i, double* values, int* columns);
void ssml_row_dirichlet(ssml_matrix* s, int i);
meml_crs* ssml_to_crs(const ssml_matrix* s);
meml_dense* ssml_to_dense(const ssml_matrix* s);

// Compressed rows
/// One entry per row, at column i (column 0 when i >= cols), value 0.
meml_crs* meml_crs_new(int rows, int cols);
void meml_crs_free(meml_crs* c);
meml_crs* meml_crs_copy(const meml_crs* c);
void meml_crs_insert(meml_crs* c, int i, int j, double x);
void meml_crs_element_set(meml_crs* c, int i, int j, double x);
void meml_crs_element_add(meml_crs* c, int i, int j, double x);
double meml_crs_element_get(const meml_crs* c, int i, int j);
void meml_crs_element_set_checked(meml_crs* c, int i, int j, double x);
void meml_crs_row_dirichlet(meml_crs* c, int i);
ssml_matrix* meml_crs_to_ssml(const meml_crs* c);

// Dense
meml_dense* meml_dense_new(int rows, int cols);
void meml_dense_free(meml_dense* d);
/// Negative indices count as their absolute values; 1 when outside, else 0.
int meml_dense_element_set(meml_dense* d, int i, int j, double x);
ssml_matrix* meml_dense_to_ssml(const meml_dense* d);

/// Raises the library's error: an NSException whose name is the message.
[[noreturn]] void meml_raise(const char* message);

// Owners that pair every `_new` with its `_free`.
struct meml_vector_deleter {
    void operator()(meml_vector* v) const { meml_vector_free(v); }
};
struct meml_ivector_deleter {
    void operator()(meml_ivector* v) const { meml_ivector_free(v); }
};
struct meml_matrix_deleter {
    void operator()(meml_matrix* m) const { meml_matrix_free(m); }
};
using meml_vector_ptr = std::unique_ptr<meml_vector, meml_vector_deleter>;
using meml_ivector_ptr = std::unique_ptr<meml_ivector, meml_ivector_deleter>;
using meml_matrix_ptr = std::unique_ptr<meml_matrix, meml_matrix_deleter>;
