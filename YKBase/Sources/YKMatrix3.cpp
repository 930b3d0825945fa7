/*
 * Inverts and multiplies 3x3 matrices of nine doubles, handing each result back as a new matrix
 * and leaving the operands as they were.
 */
#include "YKMatrix3.h"

#include "NSException.h"
#include "YKGeometry.h"

#include <algorithm>

YKMatrix3::YKMatrix3() : _mat{1, 0, 0, 0, 1, 0, 0, 0, 1} {}

YKMatrix3::YKMatrix3(const double values[9]) {
    setValues(values);
}

void YKMatrix3::setValues(const double values[9]) {
    std::copy(values, values + 9, _mat);
}

std::shared_ptr<YKMatrix3> YKMatrix3::inverseMatrix() const {
    double inverse[9];
    if (!YKInvert3x3(inverse, _mat))
        return nullptr;
    return matrixFrom(inverse);
}

std::shared_ptr<YKMatrix3> YKMatrix3::matrixByPostMultiplyingWith(const YKMatrix3* b) const {
    if (!b)
        NSException::raise(NSInvalidArgumentException, "b==nil");
    // Collected apart from both operands, so b may be this same matrix.
    double product[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Row i of this matrix times column j of b; row 1, column 2 lands in product[5].
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += _mat[3 * i + k] * b->_mat[3 * k + j];
            product[3 * i + j] = sum;
        }
    return matrixFrom(product);
}
