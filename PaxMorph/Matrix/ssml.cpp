/*
 * Holds a sparse matrix as linked elements hanging from an array of heads, where head k stores the
 * diagonal value (k,k) and starts both row k and column k. Off-diagonal elements are separate
 * allocations, sorted by column in their row list but appended to their column list in order of
 * creation. Setting or adding to an element looks it up in the row and creates it only for a
 * nonzero value. Elements are not removed until the matrix is freed, so clearing a row leaves
 * explicit zeros. The converters walk the row lists and must fetch the diagonal from the head
 * separately.
 */
#include "meml.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void raiseOutOfRange(const ssml_matrix* s, int i, int j) {
    char text[160];
    std::snprintf(text, sizeof text, "(%d,%d) is out of range. The dimension of the Matrix is %d times %d!", i, j,
                  s->rows, s->cols);
    meml_raise(text);
}

void checkRange(const ssml_matrix* s, int i, int j) {
    if (i < 0 || j < 0 || i >= s->rows || j >= s->cols)
        raiseOutOfRange(s, i, j);
}

/// The element (i, j) of row i, or null; `before` gets the element after which (i, j) belongs.
ssml_element* findInRow(const ssml_matrix* s, int i, int j, ssml_element** before) {
    // The head comes before the whole list whatever its own column is, and that column is not
    // compared. Diagonal positions must therefore be handled by the caller.
    ssml_element* previous = &s->heads[i];
    for (ssml_element* e = previous->nextInRow; e; e = e->nextInRow) {
        if (e->col == j)
            return e;
        if (e->col > j)
            break;
        previous = e;
    }
    if (before)
        *before = previous;
    return nullptr;
}

// Expects an off-diagonal position that is not stored yet; for a stored one, findInRow would leave
// `before` null.
ssml_element* insertElement(ssml_matrix* s, int i, int j, double x) {
    ssml_element* before = nullptr;
    findInRow(s, i, j, &before);
    // Created before the row is relinked, so a failed allocation raises with the row list intact.
    // This call already links the column and updates the counts, leaving only the row link to do.
    ssml_element* e = ssml_element_new(s, i, j, x);
    e->nextInRow = before->nextInRow;
    before->nextInRow = e;
    return e;
}

} // namespace

ssml_matrix* ssml_new(int rows, int cols) {
    if (rows < 0 || cols < 0)
        meml_raise("Bad parameters");
    auto* s = static_cast<ssml_matrix*>(std::calloc(1, sizeof(ssml_matrix)));
    // Taking the larger dimension gives every row and every column a head, also in a matrix that
    // is not square.
    const int heads = rows > cols ? rows : cols;
    if (s) {
        s->heads = static_cast<ssml_element*>(std::calloc(size_t(heads) + 1, sizeof(ssml_element)));
        s->colCounts = static_cast<int*>(std::calloc(size_t(heads) + 1, sizeof(int)));
        s->rowCounts = static_cast<int*>(std::calloc(size_t(heads) + 1, sizeof(int)));
        s->colTails = static_cast<ssml_element**>(std::calloc(size_t(heads) + 1, sizeof(ssml_element*)));
    }
    if (!s || !s->heads || !s->colCounts || !s->rowCounts || !s->colTails) {
        // headCount is still 0 from calloc, so ssml_free walks no lists here and releases just the
        // arrays that were obtained.
        ssml_free(s);
        meml_raise("Konnte keinen, bzw. nicht genug Speicher fuer die S-Matrix reservieren");
    }
    s->rows = rows;
    s->cols = cols;
    s->headCount = heads;
    for (int k = 0; k < heads; ++k) {
        s->heads[k].row = k;
        s->heads[k].col = k;
        // An empty column ends at its own head. These pointers refer into the heads array, which
        // therefore must not be moved.
        s->colTails[k] = &s->heads[k];
        // The counts start at 1 for the diagonal, while elementCount starts at 0 and covers only
        // separately allocated elements.
        s->colCounts[k] = 1;
        s->rowCounts[k] = 1;
    }
    return s;
}

void ssml_free(ssml_matrix* s) {
    if (!s)
        return;
    if (s->heads)
        for (int k = 0; k < s->headCount; ++k) {
            // Only row lists are followed: column lists link the same elements, and freeing along
            // both would release them twice. The heads are not freed singly because they are one
            // block.
            ssml_element* e = s->heads[k].nextInRow;
            while (e) {
                ssml_element* next = e->nextInRow;
                std::free(e);
                e = next;
            }
        }
    std::free(s->heads);
    std::free(s->colCounts);
    std::free(s->rowCounts);
    std::free(s->colTails);
    std::free(s);
}

// Links the element to the end of column j but not into its row. The caller must add the row link,
// or neither lookups nor ssml_free will reach the element.
ssml_element* ssml_element_new(ssml_matrix* s, int i, int j, double value) {
    auto* e = static_cast<ssml_element*>(std::calloc(1, sizeof(ssml_element)));
    if (!e)
        meml_raise("Konnte keinen, bzw. nicht genug Speicher fuer ein Element der S-Matrix reservieren");
    e->value = value;
    e->row = i;
    e->col = j;
    s->colTails[j]->nextInCol = e;
    s->colTails[j] = e;
    ++s->colCounts[j];
    ++s->rowCounts[i];
    ++s->elementCount;
    return e;
}

double ssml_element_get(const ssml_matrix* s, int i, int j) {
    checkRange(s, i, j);
    if (i == j)
        return s->heads[i].value;
    const ssml_element* e = findInRow(s, i, j, nullptr);
    return e ? e->value : 0.0;
}

// Zero written to a stored element stays as an explicit zero, while zero at an absent position
// allocates nothing.
void ssml_element_set(ssml_matrix* s, int i, int j, double x) {
    checkRange(s, i, j);
    if (i == j) {
        s->heads[i].value = x;
        return;
    }
    if (ssml_element* e = findInRow(s, i, j, nullptr))
        e->value = x;
    else if (x != 0)
        insertElement(s, i, j, x);
}

void ssml_element_add(ssml_matrix* s, int i, int j, double x) {
    checkRange(s, i, j);
    if (i == j) {
        s->heads[i].value += x;
        return;
    }
    if (ssml_element* e = findInRow(s, i, j, nullptr))
        e->value += x;
    else if (x != 0)
        insertElement(s, i, j, x);
}

// Writes the row's diagonal first, if nonzero, and then the list by rising column, so the columns
// as a whole may be unsorted. Both buffers need room for rowCounts[i] entries; the result is the
// number written and may be 0.
int ssml_ls_row_get(const ssml_matrix* s, int i, double* values, int* columns) {
    if (i < 0 || i >= s->rows) {
        char text[160];
        std::snprintf(text, sizeof text, "error in ssml_ls_row_get. row to big. A has only %d rows not %d rows.",
                      s->rows, i);
        meml_raise(text);
    }
    int count = 0;
    const ssml_element* head = &s->heads[i];
    if (head->value != 0) {
        values[count] = head->value;
        columns[count++] = head->col;
    }
    for (const ssml_element* e = head->nextInRow; e; e = e->nextInRow) {
        values[count] = e->value;
        columns[count++] = e->col;
    }
    return count;
}

void ssml_row_dirichlet(ssml_matrix* s, int i) {
    if (i < 0 || i >= s->rows)
        raiseOutOfRange(s, i, i);
    s->heads[i].value = 0;
    // Values are cleared without unlinking, so the column lists and counts stay correct.
    for (ssml_element* e = s->heads[i].nextInRow; e; e = e->nextInRow)
        e->value = 0;
    if (i < s->cols)
        s->heads[i].value = 1;
}

meml_crs* ssml_to_crs(const ssml_matrix* s) {
    auto* c = static_cast<meml_crs*>(std::calloc(1, sizeof(meml_crs)));
    // Room for all off-diagonal elements plus one entry per row, either its diagonal or a
    // placeholder; the extra 1 keeps the size above zero for an empty matrix.
    long capacity = s->elementCount + s->rows + 1;
    if (c) {
        c->rowPtr = static_cast<int*>(std::calloc(size_t(s->rows) + 1, sizeof(int)));
        c->colIdx = static_cast<int*>(std::calloc(size_t(capacity), sizeof(int)));
        c->values = static_cast<double*>(std::calloc(size_t(capacity), sizeof(double)));
    }
    // Sizes the scratch buffers for the fullest row. rowCounts includes the diagonal, and starting
    // at 1 avoids zero-sized buffers when there are no rows.
    int maxRow = 1;
    for (int i = 0; i < s->rows; ++i)
        maxRow = s->rowCounts[i] > maxRow ? s->rowCounts[i] : maxRow;
    double* rowValues = static_cast<double*>(std::calloc(size_t(maxRow), sizeof(double)));
    int* rowCols = static_cast<int*>(std::calloc(size_t(maxRow), sizeof(int)));
    int* order = static_cast<int*>(std::calloc(size_t(maxRow), sizeof(int)));
    if (!c || !c->rowPtr || !c->colIdx || !c->values || !rowValues || !rowCols || !order) {
        meml_crs_free(c);
        std::free(rowValues);
        std::free(rowCols);
        std::free(order);
        meml_raise("Not enough memory for a new matrix!");
    }
    c->rows = s->rows;
    c->cols = s->cols;
    c->maxDim = s->rows > s->cols ? s->rows : s->cols;
    int stored = 0;
    for (int i = 0; i < s->rows; ++i) {
        c->rowPtr[i] = stored;
        const int count = ssml_ls_row_get(s, i, rowValues, rowCols);
        // A row without entries gets one explicit zero, the same pattern meml_crs_new creates, so
        // no compressed row is empty.
        if (count == 0) {
            c->colIdx[stored] = i < s->cols ? i : 0;
            c->values[stored++] = 0;
            continue;
        }
        for (int k = 0; k < count; ++k)
            order[k] = k;
        // Sorts the columns while order records where each value lies. A row 2 read as columns
        // {2,0,4} with values {5,7,9} gives order {1,0,2} and is stored as columns {0,2,4} with
        // values {7,5,9}.
        meml_ivector_qsort_rows(rowCols, order, 0, count - 1);
        for (int k = 0; k < count; ++k) {
            c->colIdx[stored] = rowCols[k];
            c->values[stored++] = rowValues[order[k]];
        }
    }
    c->rowPtr[s->rows] = stored;
    c->count = stored;
    std::free(rowValues);
    std::free(rowCols);
    std::free(order);
    return c;
}

meml_dense* ssml_to_dense(const ssml_matrix* s) {
    meml_dense* d = meml_dense_new(s->rows, s->cols);
    for (int i = 0; i < s->rows; ++i) {
        // For rows past the last column, i + i * rows would lie beyond the matrix data, and their
        // heads hold no matrix element.
        if (i < s->cols)
            d->data[i + i * s->rows] = s->heads[i].value;
        for (const ssml_element* e = s->heads[i].nextInRow; e; e = e->nextInRow)
            d->data[i + e->col * s->rows] = e->value;
    }
    return d;
}
