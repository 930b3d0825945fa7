/*
 * Stores a full matrix column by column in one zero-filled array, with element (i, j) at i + j *
 * rows, and converts it to the linked sparse form.
 */
#include "meml.h"

#include <cstdio>
#include <cstdlib>

meml_dense* meml_dense_new(int rows, int cols) {
    if (rows < 0 || cols < 0)
        meml_raise("Bad parameters");
    auto* d = static_cast<meml_dense*>(std::calloc(1, sizeof(meml_dense)));
    // The spare element keeps the allocation non-empty even when a dimension is 0.
    if (d)
        d->data = static_cast<double*>(std::calloc(size_t(rows) * size_t(cols) + 1, sizeof(double)));
    if (!d || !d->data) {
        meml_dense_free(d);
        meml_raise("Not enough memory for a new matrix!");
    }
    d->rows = rows;
    d->cols = cols;
    d->maxDim = rows > cols ? rows : cols;
    return d;
}

void meml_dense_free(meml_dense* d) {
    if (!d)
        return;
    std::free(d->data);
    std::free(d);
}

// Negative indices are folded to their absolute value, so (-1,2) addresses (1,2). An index that is
// too large writes nothing and returns 1 instead of raising.
int meml_dense_element_set(meml_dense* d, int i, int j, double x) {
    i = i < 0 ? -i : i;
    j = j < 0 ? -j : j;
    if (i >= d->rows || j >= d->cols) {
        std::fprintf(stderr, "(%d,%d) are out of range\n", i, j);
        return 1;
    }
    d->data[i + j * d->rows] = x;
    return 0;
}

ssml_matrix* meml_dense_to_ssml(const meml_dense* d) {
    ssml_matrix* s = ssml_new(d->rows, d->cols);
    for (int i = 0; i < d->rows; ++i)
        for (int j = 0; j < d->cols; ++j) {
            const double x = d->data[i + j * d->rows];
            if (x != 0)
                ssml_element_set(s, i, j, x);
        }
    return s;
}
