/*
 * Checks the matrix and vector library that the finite element code builds on. The first test puts
 * the same operations through each of the four storage types and converts between all pairs of
 * them, so the types must be interchangeable. The others look inside the sparse layouts, at
 * sorting with a companion permutation, and at vector operations. Errors show up in three ways,
 * depending on the function: an exception, a null result or a nonzero return value.
 */
#include "MeshTestSupport.h"
#include "NSException.h"
#include "meml.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

TEST(MatrixLibrary, EveryStorageTypeAgreesOnElementAccess) {
    for (int type : {MEML_DENSE, MEML_DENSE_1, MEML_SSML, MEML_CRS}) {
        // Rows and columns differ in number, so an access that swapped the indices would leave the
        // range at (3, 0).
        meml_matrix_ptr m(meml_matrix_new(type, 4, 3));
        ASSERT_TRUE(m) << type;
        meml_matrix_element_set(m.get(), 0, 2, 5);
        meml_matrix_element_add(m.get(), 0, 2, 1);
        meml_matrix_element_add(m.get(), 3, 0, -2);
        meml_matrix_element_set(m.get(), 2, 2, 7);
        meml_matrix_element_add_checked(m.get(), 1, 1, 0.5);
        EXPECT_EQ(meml_matrix_element_get_f(m.get(), 0, 2), 6) << type;
        EXPECT_EQ(meml_matrix_element_get_f(m.get(), 3, 0), -2) << type;
        EXPECT_EQ(meml_matrix_element_get_f(m.get(), 2, 2), 7) << type;
        EXPECT_EQ(meml_matrix_element_get_f(m.get(), 1, 1), 0.5) << type;
        EXPECT_EQ(meml_matrix_element_get_f(m.get(), 1, 0), 0) << type;

        meml_vector_ptr row(meml_vector_new(3));
        meml_matrix_row_get(m.get(), row.get(), 0);
        EXPECT_EQ(row->values[0], 0);
        EXPECT_EQ(row->values[2], 6);

        for (int target : {MEML_DENSE, MEML_DENSE_1, MEML_SSML, MEML_CRS}) {
            meml_matrix_ptr converted(meml_matrix_convert(target, m.get()));
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 3; ++j)
                    EXPECT_EQ(meml_matrix_element_get_f(converted.get(), i, j),
                              meml_matrix_element_get_f(m.get(), i, j))
                        << type << " to " << target << " at " << i << "," << j;
        }

        // Row 2 becomes an identity row, turning its 7 into 1. Column 2 is left alone, so the 6 in
        // row 0 stays.
        meml_matrix_row_dirichlet(m.get(), 2);
        EXPECT_EQ(meml_matrix_element_get_f(m.get(), 2, 2), 1);
        EXPECT_EQ(meml_matrix_element_get_f(m.get(), 0, 2), 6);

        // Out of range: an exception, never the end of the process.
        EXPECT_NE(raisedName([&] { meml_matrix_element_add_checked(m.get(), 4, 0, 1); }), "(nothing raised)");
        EXPECT_NE(raisedName([&] { meml_matrix_element_get_f(m.get(), 0, 3); }), "(nothing raised)");
        EXPECT_EQ(raisedName([&] { meml_matrix_row_get(m.get(), row.get(), 7); }),
                  "Error in meml_matrix_row_get: row is out of range!");
    }
    // A type outside the four gives null rather than an exception.
    EXPECT_EQ(meml_matrix_new(4, 2, 2), nullptr);
}

TEST(MatrixLibrary, SparseStorageKeepsOnlyWhatWasStored) {
    meml_crs* c = meml_crs_new(3, 3); // one stored zero per row, on the diagonal
    EXPECT_EQ(c->count, 3);
    meml_crs_element_set(c, 0, 2, 0); // absent zero: nothing stored
    EXPECT_EQ(c->count, 3);
    meml_crs_element_set(c, 0, 2, 4);
    meml_crs_element_set(c, 0, 2, 0); // stored element set to 0 stays stored
    EXPECT_EQ(c->count, 4);
    // Position (2, 0) is new, so the count goes from 4 to 5, and it has to be inserted ahead of
    // the diagonal already stored in that row.
    meml_crs_element_add(c, 2, 0, 3);
    EXPECT_EQ(c->count, 5);
    EXPECT_EQ(c->colIdx[c->rowPtr[2]], 0); // columns stay ordered within the row
    EXPECT_EQ(c->colIdx[c->rowPtr[2] + 1], 2);
    meml_crs_free(c);

    // Compressed rows without a stored diagonal get one from the identity row.
    meml_matrix_ptr wide(meml_matrix_new(MEML_CRS, 2, 1));
    meml_matrix_row_dirichlet(wide.get(), 0);
    EXPECT_EQ(meml_matrix_element_get_f(wide.get(), 0, 0), 1);

    ssml_matrix* s = ssml_new(3, 3);
    ssml_element_set(s, 1, 2, 0);
    EXPECT_EQ(s->elementCount, 0);
    ssml_element_set(s, 1, 2, 2.5);
    ssml_element_set(s, 1, 0, -1);
    ssml_element_set(s, 2, 2, 0);
    meml_crs* fromS = ssml_to_crs(s);
    // Row 0 holds only a zero diagonal: one stored zero. Row 1's zero diagonal is left out.
    EXPECT_EQ(fromS->rowPtr[1] - fromS->rowPtr[0], 1);
    EXPECT_EQ(fromS->values[fromS->rowPtr[0]], 0);
    // Row 1 was filled at column 2 before column 0, yet the conversion must deliver its columns in
    // ascending order.
    ASSERT_EQ(fromS->rowPtr[2] - fromS->rowPtr[1], 2);
    EXPECT_EQ(fromS->colIdx[fromS->rowPtr[1]], 0);
    EXPECT_EQ(fromS->values[fromS->rowPtr[1]], -1);
    EXPECT_EQ(fromS->colIdx[fromS->rowPtr[1] + 1], 2);
    meml_crs_free(fromS);
    ssml_free(s);
}

TEST(MatrixLibrary, SortingCarriesTheCompanion) {
    std::mt19937 random(3);
    for (int n : {0, 1, 2, 200, 201, 5000}) {
        meml_ivector_ptr keys(meml_ivector_new(n));
        // With at most 97 distinct keys, the sizes from 200 up must contain duplicates. The checks
        // accept either order among equal keys, so a stable sort is not required.
        for (int i = 0; i < n; ++i)
            keys->values[i] = int(random() % 97);
        meml_ivector_ptr original(meml_ivector_copy(keys.get()));
        meml_ivector_ptr permutation(meml_ivector_sort_index(keys.get()));
        for (int i = 0; i < n; ++i) {
            if (i > 0) {
                EXPECT_LE(keys->values[i - 1], keys->values[i]) << n;
            }
            // The keys are sorted in place, and permutation entry i tells where the key now at i
            // stood before: {5, 2} becomes {2, 5} with the permutation {1, 0}.
            EXPECT_EQ(original->values[permutation->values[i]], keys->values[i]) << n;
        }
    }
}

TEST(MatrixLibrary, VectorsAndSetUp) {
    meml_vector_ptr a(meml_vector_new(3)), b(meml_vector_new(3)), c(meml_vector_new(2));
    EXPECT_EQ(meml_vector_element_set(a.get(), 1, -4), 0);
    // Index 3 is one past the end; the setter reports it by returning 1, where success gives 0.
    EXPECT_EQ(meml_vector_element_set(a.get(), 3, 1), 1);
    b->values[2] = 2;
    meml_vector_ptr sum(meml_vector_add(a.get(), b.get()));
    EXPECT_EQ(sum->values[1], -4);
    EXPECT_EQ(sum->values[2], 2);
    // The norm takes absolute values, so -4 outweighs 2.
    EXPECT_EQ(meml_vector_norm_max(sum.get()), 4);
    EXPECT_EQ(raisedName([&] { meml_vector_ptr bad(meml_vector_add(a.get(), c.get())); }),
              "Error : Vector dimension must agree!");
    // Finding the text at position 0 means that the exception's name starts with it; the rest of
    // the name is left open.
    EXPECT_EQ(raisedName([] { meml_init('x', 0, 1e-16); }).rfind("The plotting options of meml", 0), 0u);
    meml_init('n', 0, 1e-16);
}

} // namespace
