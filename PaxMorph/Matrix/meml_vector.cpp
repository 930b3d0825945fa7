/*
 * Supplies the error exit used by the matrix code, the heap-allocated double and int vectors, and
 * a sort that reorders a companion array along with its keys. Vectors start zeroed and belong to
 * the caller, who releases them with the matching free function. The sort partitions large ranges
 * and leaves small ones to an insertion sort; meml_ivector_sort_index builds a permutation on top
 * of it.
 */
#include "meml.h"

#include "NSException.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

void meml_raise(const char* message) {
    NSException::raise(message);
}

meml_vector* meml_vector_new(int n) {
    if (n < 0)
        meml_raise("Bad parameters");
    auto* v = static_cast<meml_vector*>(std::malloc(sizeof(meml_vector)));
    if (!v)
        meml_raise("Not enough memory!");
    // One element more than asked for, so that n = 0 still yields a non-null array.
    v->values = static_cast<double*>(std::calloc(size_t(n) + 1, sizeof(double)));
    if (!v->values) {
        std::free(v);
        meml_raise("Not enough memory!");
    }
    v->dim = n;
    return v;
}

meml_vector* meml_vector_alloc(int n) {
    return meml_vector_new(n);
}

void meml_vector_free(meml_vector* v) {
    if (!v)
        return;
    std::free(v->values);
    std::free(v);
}

meml_ivector* meml_ivector_new(int n) {
    if (n < 0)
        meml_raise("Bad parameters");
    auto* v = static_cast<meml_ivector*>(std::malloc(sizeof(meml_ivector)));
    if (!v)
        meml_raise("Not enough memory!");
    v->values = static_cast<int*>(std::calloc(size_t(n) + 1, sizeof(int)));
    if (!v->values) {
        std::free(v);
        meml_raise("Not enough memory!");
    }
    v->dim = n;
    return v;
}

meml_ivector* meml_ivector_copy(const meml_ivector* v) {
    meml_ivector* copy = meml_ivector_new(v->dim);
    for (int i = 0; i < v->dim; ++i)
        copy->values[i] = v->values[i];
    return copy;
}

void meml_ivector_free(meml_ivector* v) {
    if (!v)
        return;
    std::free(v->values);
    std::free(v);
}

// Unlike the constructors, this reports a bad index by returning 1 and leaves the vector
// unchanged.
int meml_vector_element_set(meml_vector* v, long i, double x) {
    if (i < 0 || i >= v->dim) {
        std::fprintf(stderr, "%ld is bigger than the dimension of the vector!\n", long(v->dim));
        return 1;
    }
    v->values[i] = x;
    return 0;
}

meml_vector* meml_vector_add(const meml_vector* a, const meml_vector* b) {
    if (a->dim != b->dim)
        meml_raise("Error : Vector dimension must agree!");
    meml_vector* sum = meml_vector_new(a->dim);
    for (int i = 0; i < a->dim; ++i)
        sum->values[i] = a->values[i] + b->values[i];
    return sum;
}

meml_vector* meml_vector_sum(const meml_vector* a, const meml_vector* b) {
    return meml_vector_add(a, b);
}

// An empty vector gives 0. fmax prefers a number over NaN, so NaN elements do not show in the
// result.
double meml_vector_norm_max(const meml_vector* v) {
    double largest = 0;
    for (int i = 0; i < v->dim; ++i)
        largest = std::fmax(largest, std::fabs(v->values[i]));
    return largest;
}

namespace {

void swapBoth(int* keys, int* companion, int a, int b) {
    std::swap(keys[a], keys[b]);
    std::swap(companion[a], companion[b]);
}

// Sorts first to last, both included. The strict comparison keeps equal keys in their order, which
// the partitioning in meml_ivector_qsort does not promise.
void insertionSort(int* keys, int* companion, int first, int last) {
    for (int i = first + 1; i <= last; ++i)
        for (int j = i; j > first && keys[j - 1] > keys[j]; --j)
            swapBoth(keys, companion, j - 1, j);
}

} // namespace

void meml_ivector_qsort(int* keys, int* companion, int first, int last) {
    // Partition while the range is large, recursing on the left part and looping on the right part.
    while (last - first + 1 > 200) {
        // Orders the first, middle and last key, so that the middle one is their median: 7, 3, 5
        // becomes 3, 5, 7. The outer two then also stop the first scans inside the range.
        const int middle = first + (last - first) / 2;
        if (keys[middle] < keys[first])
            swapBoth(keys, companion, middle, first);
        if (keys[last] < keys[first])
            swapBoth(keys, companion, last, first);
        if (keys[last] < keys[middle])
            swapBoth(keys, companion, last, middle);
        const int pivot = keys[middle];
        int i = first, j = last;
        while (i <= j) {
            // Both scans stop on keys equal to the pivot, so runs of duplicates are split between
            // the two sides instead of carrying an index out of the range.
            while (keys[i] < pivot)
                ++i;
            while (keys[j] > pivot)
                --j;
            if (i <= j) {
                swapBoth(keys, companion, i, j);
                ++i;
                --j;
            }
        }
        if (first < j)
            meml_ivector_qsort(keys, companion, first, j);
        // Keys from first to j are at most the pivot and those from i on at least the pivot; a key
        // left between them equals it and is already in place.
        first = i;
    }
    if (first < last)
        insertionSort(keys, companion, first, last);
}

void meml_ivector_qsort_rows(int* keys, int* companion, int first, int last) {
    meml_ivector_qsort(keys, companion, first, last);
}

// Sorts keys in place and returns where each one came from. Keys {30,10,20} become {10,20,30} and
// the result is {1,2,0}.
meml_ivector* meml_ivector_sort_index(meml_ivector* keys) {
    meml_ivector* permutation = meml_ivector_new(keys->dim);
    for (int i = 0; i < keys->dim; ++i)
        permutation->values[i] = i;
    if (keys->dim > 1)
        meml_ivector_qsort(keys->values, permutation->values, 0, keys->dim - 1);
    return permutation;
}
