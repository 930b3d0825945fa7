/*
 * Puts one handle, meml_matrix, in front of three kinds of storage: dense, linked sparse and
 * compressed rows. The handle's type decides how its untyped storage pointer is cast, so type,
 * storage and the dimensions kept in the handle must agree. Element and row functions switch on
 * the type, work on dense data directly and mostly pass sparse work to the storage's own
 * functions. Copying and converting take a direct route where one exists and otherwise move values
 * one by one through the generic getter and setter. The handle owns its storage, and freeing the
 * handle frees both.
 */
#include "meml.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char plotOption = 'n';
int integerOption = 0;
double libraryTolerance = 0;

meml_dense* dense(const meml_matrix* m) {
    return static_cast<meml_dense*>(m->storage);
}
ssml_matrix* ssml(const meml_matrix* m) {
    return static_cast<ssml_matrix*>(m->storage);
}
meml_crs* crs(const meml_matrix* m) {
    return static_cast<meml_crs*>(m->storage);
}

// Relies on meml_raise throwing. Being noreturn, it can end a function that returns a value
// without a return statement after the switch.
[[noreturn]] void raiseBadType(const char* function) {
    char text[160];
    std::snprintf(text, sizeof text, "Error in %s : ill-defined matrix type!", function);
    meml_raise(text);
}

// Compares against the handle's own dimensions and never touches the storage, so it works for any
// type. The dense branches need it because they index the data array directly.
void checkDenseRange(const meml_matrix* m, int i, int j) {
    if (i < 0 || j < 0 || i >= m->rows || j >= m->cols) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "The element (%d,%d) does not exist in this matrix.The matrix dimension is %d times %d .", i, j,
                      m->rows, m->cols);
        meml_raise(text);
    }
}

// A type outside the four listed frees nothing.
void freeStorage(int type, void* storage) {
    if (type == MEML_DENSE || type == MEML_DENSE_1)
        meml_dense_free(static_cast<meml_dense*>(storage));
    else if (type == MEML_SSML)
        ssml_free(static_cast<ssml_matrix*>(storage));
    else if (type == MEML_CRS)
        meml_crs_free(static_cast<meml_crs*>(storage));
}

// Ownership of the storage passes to the handle only on success. If the allocation raises, the
// storage still belongs to the caller, which is why callers catch, free it and rethrow.
meml_matrix* wrap(void* storage, int type, int rows, int cols) {
    auto* m = static_cast<meml_matrix*>(std::malloc(sizeof(meml_matrix)));
    if (!m)
        meml_raise("Not enough memory for a new matrix!");
    m->storage = storage;
    m->type = type;
    m->rows = rows;
    m->cols = cols;
    m->flag = 'n';
    return m;
}

} // namespace

// An unknown type is reported on stderr and answered with null, whereas bad dimensions or lack of
// memory raise. Callers have to allow for both outcomes.
meml_matrix* meml_matrix_new(int type, int rows, int cols) {
    void* storage = nullptr;
    switch (type) {
    case MEML_DENSE:
    case MEML_DENSE_1:
        storage = meml_dense_new(rows, cols);
        break;
    case MEML_SSML:
        storage = ssml_new(rows, cols);
        break;
    case MEML_CRS:
        storage = meml_crs_new(rows, cols);
        break;
    default:
        // The hex escape ends after F6 because the following g is not a hex digit; a letter from a
        // to f there would be absorbed into it.
        std::fputs("Unbekannter Matrixtyp. Initalisierung nicht m\xF6glich!\n", stderr);
        return nullptr;
    }
    try {
        return wrap(storage, type, rows, cols);
    } catch (...) {
        freeStorage(type, storage);
        throw;
    }
}

void meml_matrix_free(meml_matrix* m) {
    if (!m)
        return;
    freeStorage(m->type, m->storage);
    std::free(m);
}

void meml_matrix_dims(const meml_matrix* m, int* rows, int* cols, int* type) {
    *rows = m->rows;
    *cols = m->cols;
    *type = m->type;
}

// Only the dense branch checks the range here, since the sparse getters check it themselves and
// return 0 for positions they do not store.
double meml_matrix_element_get_f(const meml_matrix* m, int i, int j) {
    switch (m->type) {
    case MEML_DENSE:
    case MEML_DENSE_1:
        checkDenseRange(m, i, j);
        return dense(m)->data[i + j * m->rows];
    case MEML_SSML:
        return ssml_element_get(ssml(m), i, j);
    case MEML_CRS:
        return meml_crs_element_get(crs(m), i, j);
    }
    raiseBadType("meml_matrix_element_get_f");
}

void meml_matrix_element_set(meml_matrix* m, int i, int j, double x) {
    switch (m->type) {
    case MEML_DENSE:
    case MEML_DENSE_1:
        checkDenseRange(m, i, j);
        dense(m)->data[i + j * m->rows] = x;
        return;
    case MEML_SSML:
        ssml_element_set(ssml(m), i, j, x);
        return;
    case MEML_CRS:
        meml_crs_element_set(crs(m), i, j, x);
        return;
    }
    raiseBadType("meml_matrix_element_set");
}

void meml_matrix_element_add(meml_matrix* m, int i, int j, double x) {
    switch (m->type) {
    case MEML_DENSE:
    case MEML_DENSE_1:
        checkDenseRange(m, i, j);
        dense(m)->data[i + j * m->rows] += x;
        return;
    case MEML_SSML:
        ssml_element_add(ssml(m), i, j, x);
        return;
    case MEML_CRS:
        meml_crs_element_add(crs(m), i, j, x);
        return;
    }
    raiseBadType("meml_matrix_element_add");
}

// Checks the indices before looking at the type, so a bad index is reported in the same words for
// sparse matrices too.
void meml_matrix_element_add_checked(meml_matrix* m, int i, int j, double x) {
    checkDenseRange(m, i, j);
    meml_matrix_element_add(m, i, j, x);
}

// Expands row i into v, which may be longer than the row; elements from cols onward keep their old
// values.
void meml_matrix_row_get(const meml_matrix* m, meml_vector* v, int i) {
    if (i < 0 || i >= m->rows)
        meml_raise("Error in meml_matrix_row_get: row is out of range!");
    if (v->dim < m->cols)
        meml_raise("Error : Vector dimension must agree!");
    // The sparse branches write only stored entries, so the other positions must be zero
    // beforehand.
    for (int j = 0; j < m->cols; ++j)
        v->values[j] = 0;
    switch (m->type) {
    case MEML_DENSE:
    case MEML_DENSE_1:
        for (int j = 0; j < m->cols; ++j)
            v->values[j] = dense(m)->data[i + j * m->rows];
        return;
    case MEML_SSML: {
        const ssml_matrix* s = ssml(m);
        // The diagonal value sits in the row's head, not in its list. Rows past the last column
        // have a head but no diagonal position in v.
        if (i < m->cols)
            v->values[i] = s->heads[i].value;
        for (const ssml_element* e = s->heads[i].nextInRow; e; e = e->nextInRow)
            v->values[e->col] = e->value;
        return;
    }
    case MEML_CRS: {
        const meml_crs* c = crs(m);
        for (int p = c->rowPtr[i]; p < c->rowPtr[i + 1]; ++p)
            v->values[c->colIdx[p]] = c->values[p];
        return;
    }
    }
    raiseBadType("meml_matrix_row_get");
}

// Turns row i into a unit row. For dense and compressed storage i must be below both dimensions;
// the linked form accepts any existing row and writes the 1 only if column i exists.
void meml_matrix_row_dirichlet(meml_matrix* m, int i) {
    switch (m->type) {
    case MEML_DENSE:
    case MEML_DENSE_1:
        checkDenseRange(m, i, i);
        for (int j = 0; j < m->cols; ++j)
            dense(m)->data[i + j * m->rows] = 0;
        dense(m)->data[i + i * m->rows] = 1;
        return;
    case MEML_SSML:
        ssml_row_dirichlet(ssml(m), i);
        return;
    case MEML_CRS:
        meml_crs_row_dirichlet(crs(m), i);
        return;
    }
    raiseBadType("meml_matrix_row_dirichlet");
}

// Returns an independent matrix that the caller must free. Compressed rows are cloned with their
// exact pattern, stored zeros included, while linked storage is rebuilt from values and so loses
// its off-diagonal zeros.
meml_matrix* meml_matrix_copy(const meml_matrix* m) {
    if (m->type == MEML_CRS) {
        meml_crs* copy = meml_crs_copy(crs(m));
        try {
            return wrap(copy, MEML_CRS, m->rows, m->cols);
        } catch (...) {
            meml_crs_free(copy);
            throw;
        }
    }
    if (m->type == MEML_DENSE) {
        meml_matrix_ptr copy(meml_matrix_new(MEML_DENSE, m->rows, m->cols));
        // Both sides have the same dimensions and column order, so the data can be copied as one
        // block.
        std::memcpy(dense(copy.get())->data, dense(m)->data, size_t(m->rows) * size_t(m->cols) * sizeof(double));
        return copy.release();
    }
    meml_matrix_ptr copy(meml_matrix_new(m->type, m->rows, m->cols));
    if (!copy)
        raiseBadType("meml_matrix_copy");
    // With a zero dimension the last index would be -1, which meml_matrix_part_copy rejects; the
    // new matrix is already the right result then.
    if (m->rows > 0 && m->cols > 0)
        meml_matrix_part_copy(m, 0, 0, m->rows - 1, m->cols - 1, copy.get(), 0, 0);
    return copy.release();
}

// Leaves m untouched and returns a new matrix, even when the type is already the requested one. An
// unknown target type gives null.
meml_matrix* meml_matrix_convert(int type, const meml_matrix* m) {
    if (type == m->type)
        return meml_matrix_copy(m);
    if (m->type == MEML_SSML && type == MEML_CRS) {
        meml_crs* c = ssml_to_crs(ssml(m));
        try {
            return wrap(c, MEML_CRS, m->rows, m->cols);
        } catch (...) {
            meml_crs_free(c);
            throw;
        }
    }
    if (m->type == MEML_SSML && type == MEML_DENSE) {
        meml_dense* d = ssml_to_dense(ssml(m));
        try {
            return wrap(d, MEML_DENSE, m->rows, m->cols);
        } catch (...) {
            meml_dense_free(d);
            throw;
        }
    }
    if (m->type == MEML_DENSE && type == MEML_SSML) {
        ssml_matrix* s = meml_dense_to_ssml(dense(m));
        try {
            return wrap(s, MEML_SSML, m->rows, m->cols);
        } catch (...) {
            ssml_free(s);
            throw;
        }
    }
    // Handles the pairs without a direct converter, such as dense to compressed rows, by visiting
    // all rows * cols positions. Zeros cost a lookup but add no entries to a sparse target.
    meml_matrix_ptr converted(meml_matrix_new(type, m->rows, m->cols));
    if (!converted)
        return nullptr;
    for (int i = 0; i < m->rows; ++i)
        for (int j = 0; j < m->cols; ++j)
            meml_matrix_element_set(converted.get(), i, j, meml_matrix_element_get_f(m, i, j));
    return converted.release();
}

// Copies the rectangle from (i1,j1) to (i2,j2), both corners included, so that its upper left
// lands on (ti,tj). Bad coordinates return 1 with the target unchanged, but an ill-defined type
// still raises.
int meml_matrix_part_copy(const meml_matrix* m, int i1, int j1, int i2, int j2, meml_matrix* target, int ti, int tj) {
    if (i1 < 0 || j1 < 0 || i2 < 0 || j2 < 0 || i1 >= m->rows || i2 >= m->rows || j1 >= m->cols || j2 >= m->cols ||
        ti < 0 || tj < 0) {
        std::fputs("Error in meml_matrix_part_copy: One of the coordiantes is out of range!\n", stderr);
        return 1;
    }
    if (i1 > i2 || j1 > j2) {
        std::fputs("Error in meml_matrix_part_copy: (xm1,ym1) must be the upper left corner of a rectangle and "
                   "(xm2,ym2) the lower right!\n",
                   stderr);
        return 1;
    }
    // Tests the last row and column to be written: copying rows 1 to 3 to ti = 2 ends at row 2 + 2
    // = 4, so the target needs at least 5 rows.
    if (ti + (i2 - i1) >= target->rows || tj + (j2 - j1) >= target->cols) {
        std::fputs("Error in meml_matrix_part_copy: Matrix is got big enought to store the new elements!\n", stderr);
        return 1;
    }
    // Zeros are written as well, so old values in the target rectangle do not survive.
    for (int i = i1; i <= i2; ++i)
        for (int j = j1; j <= j2; ++j)
            meml_matrix_element_set(target, ti + i - i1, tj + j - j1, meml_matrix_element_get_f(m, i, j));
    return 0;
}

void meml_init(char plot, int intOption, double tolerance) {
    // Checked before anything is assigned, so a rejected option leaves the earlier settings in
    // place.
    if (plot != 'g' && plot != 'f' && plot != 'b' && plot != 'n')
        meml_raise("The plotting options of meml are g for gnuplot, f for freepdeplot, b both and n for none.\n"
                   "Please use one of this options in meml_init.\n");
    plotOption = plot;
    integerOption = intOption;
    libraryTolerance = tolerance;
}
