/*
 * Keeps a sparse matrix in compressed rows: row i occupies colIdx and values from rowPtr[i] up to,
 * but not including, rowPtr[i + 1]. Element access checks the indices and then scans the row
 * through findEntry, which depends on columns rising within a row. A nonzero write to an absent
 * position goes on to meml_crs_insert, which grows both arrays and moves the later row starts.
 * Code that builds or edits the arrays must keep the columns sorted and rowPtr[rows] equal to
 * count.
 */
#include "meml.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

/// Position of (i, j) in the compressed rows, or -1; `insertAt` gets where it belongs.
int findEntry(const meml_crs* c, int i, int j, int* insertAt) {
    int p = c->rowPtr[i];
    for (; p < c->rowPtr[i + 1]; ++p) {
        if (c->colIdx[p] == j)
            return p;
        // The first larger column ends the search and marks where j belongs; if none is larger, p
        // stops at rowPtr[i + 1], the end of the row.
        if (c->colIdx[p] > j)
            break;
    }
    if (insertAt)
        *insertAt = p;
    return -1;
}

void checkRange(const meml_crs* c, int i, int j) {
    if (i < 0 || j < 0 || i >= c->rows || j >= c->cols) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "The element (%d,%d) does not exist in this matrix.The matrix dimension is %d times %d .", i, j,
                      c->rows, c->cols);
        meml_raise(text);
    }
}

} // namespace

// A fresh matrix already stores one zero per row, on the diagonal, or in column 0 for rows past
// the last column. With 3 rows and 2 columns, rowPtr is {0,1,2,3} and colIdx is {0,1,0}.
meml_crs* meml_crs_new(int rows, int cols) {
    if (rows < 0 || cols < 0)
        meml_raise("Bad parameters");
    auto* c = static_cast<meml_crs*>(std::calloc(1, sizeof(meml_crs)));
    if (c) {
        // In rowPtr the extra slot holds the end of the last row; in the other two arrays it keeps
        // the request above zero bytes, so null can only mean failure.
        c->rowPtr = static_cast<int*>(std::calloc(size_t(rows) + 1, sizeof(int)));
        c->colIdx = static_cast<int*>(std::calloc(size_t(rows) + 1, sizeof(int)));
        c->values = static_cast<double*>(std::calloc(size_t(rows) + 1, sizeof(double)));
    }
    if (!c || !c->rowPtr || !c->colIdx || !c->values) {
        // calloc left the unset pointers null, so a half-built matrix can be freed before raising.
        meml_crs_free(c);
        meml_raise("Not enough memory for a new matrix!");
    }
    c->rows = rows;
    c->cols = cols;
    c->maxDim = rows > cols ? rows : cols;
    for (int i = 0; i < rows; ++i) {
        c->rowPtr[i] = i;
        c->colIdx[i] = i < cols ? i : 0;
    }
    c->rowPtr[rows] = rows;
    c->count = rows;
    return c;
}

void meml_crs_free(meml_crs* c) {
    if (!c)
        return;
    std::free(c->rowPtr);
    std::free(c->colIdx);
    std::free(c->values);
    std::free(c);
}

meml_crs* meml_crs_copy(const meml_crs* c) {
    auto* copy = static_cast<meml_crs*>(std::calloc(1, sizeof(meml_crs)));
    if (copy) {
        copy->rowPtr = static_cast<int*>(std::malloc((size_t(c->rows) + 1) * sizeof(int)));
        copy->colIdx = static_cast<int*>(std::malloc((size_t(c->count) + 1) * sizeof(int)));
        copy->values = static_cast<double*>(std::malloc((size_t(c->count) + 1) * sizeof(double)));
    }
    if (!copy || !copy->rowPtr || !copy->colIdx || !copy->values) {
        meml_crs_free(copy);
        meml_raise("Not enough memory for a new matrix!");
    }
    std::memcpy(copy->rowPtr, c->rowPtr, (size_t(c->rows) + 1) * sizeof(int));
    std::memcpy(copy->colIdx, c->colIdx, size_t(c->count) * sizeof(int));
    std::memcpy(copy->values, c->values, size_t(c->count) * sizeof(double));
    copy->count = c->count;
    copy->rows = c->rows;
    copy->cols = c->cols;
    copy->maxDim = c->maxDim;
    return copy;
}

// Adds new entries only: a zero is dropped before the indices are checked, and an entry already
// present keeps its value. Overwriting and accumulating are done by the element_set and
// element_add functions.
void meml_crs_insert(meml_crs* c, int i, int j, double x) {
    if (x == 0)
        return;
    checkRange(c, i, j);
    int at = 0;
    if (findEntry(c, i, j, &at) >= 0)
        return;
    auto* cols = static_cast<int*>(std::realloc(c->colIdx, (size_t(c->count) + 2) * sizeof(int)));
    if (!cols)
        meml_raise("Not enough memory for a new matrix!");
    // Stored at once because realloc may have moved the block; if the second realloc fails, the
    // matrix still owns valid arrays and count is unchanged.
    c->colIdx = cols;
    auto* values = static_cast<double*>(std::realloc(c->values, (size_t(c->count) + 2) * sizeof(double)));
    if (!values)
        meml_raise("Not enough memory for a new matrix!");
    c->values = values;
    // Opens a gap at the same position in both arrays. Inserting (0,2) into colIdx {0,1,2} with
    // rowPtr {0,1,2,3} gives at = 1, then colIdx {0,2,1,2} and rowPtr {0,2,3,4}.
    std::memmove(c->colIdx + at + 1, c->colIdx + at, size_t(c->count - at) * sizeof(int));
    std::memmove(c->values + at + 1, c->values + at, size_t(c->count - at) * sizeof(double));
    c->colIdx[at] = j;
    c->values[at] = x;
    ++c->count;
    // Running up to and including rows also moves the end marker of the last row.
    for (int r = i + 1; r <= c->rows; ++r)
        ++c->rowPtr[r];
}

// Writing zero over a stored entry keeps the entry with value 0, while zero at an absent position
// adds nothing.
void meml_crs_element_set(meml_crs* c, int i, int j, double x) {
    checkRange(c, i, j);
    const int p = findEntry(c, i, j, nullptr);
    if (p >= 0)
        c->values[p] = x;
    else
        meml_crs_insert(c, i, j, x);
}

void meml_crs_element_add(meml_crs* c, int i, int j, double x) {
    checkRange(c, i, j);
    const int p = findEntry(c, i, j, nullptr);
    if (p >= 0)
        c->values[p] += x;
    else
        meml_crs_insert(c, i, j, x);
}

double meml_crs_element_get(const meml_crs* c, int i, int j) {
    checkRange(c, i, j);
    const int p = findEntry(c, i, j, nullptr);
    return p >= 0 ? c->values[p] : 0.0;
}

void meml_crs_element_set_checked(meml_crs* c, int i, int j, double x) {
    meml_crs_element_set(c, i, j, x);
}

// Clears the row in place, so its pattern survives, and sets the diagonal last, inserting it if it
// was not stored. Checking (i, i) means i must be below both dimensions.
void meml_crs_row_dirichlet(meml_crs* c, int i) {
    checkRange(c, i, i);
    for (int p = c->rowPtr[i]; p < c->rowPtr[i + 1]; ++p)
        c->values[p] = 0;
    meml_crs_element_set(c, i, i, 1);
}

ssml_matrix* meml_crs_to_ssml(const meml_crs* c) {
    ssml_matrix* s = ssml_new(c->rows, c->cols);
    for (int i = 0; i < c->rows; ++i)
        for (int p = c->rowPtr[i]; p < c->rowPtr[i + 1]; ++p)
            ssml_element_set(s, i, c->colIdx[p], c->values[p]);
    return s;
}
