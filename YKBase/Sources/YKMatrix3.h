#pragma once
#include <memory>

/// A 3x3 matrix of doubles, row-major (row 0 first). A new matrix is the identity.
class YKMatrix3 {
public:
    YKMatrix3();
    explicit YKMatrix3(const double values[9]);
    static std::shared_ptr<YKMatrix3> matrix() { return std::make_shared<YKMatrix3>(); }
    static std::shared_ptr<YKMatrix3> matrixFrom(const double values[9]) { return std::make_shared<YKMatrix3>(values); }

    void setValues(const double values[9]);
    /// The nine doubles inside the object; valid as long as the object lives.
    double* getValues() { return _mat; }
    const double* getValues() const { return _mat; }

    /// The inverse, or null when the matrix is singular.
    std::shared_ptr<YKMatrix3> inverseMatrix() const;
    /// self x b. A null b raises NSInvalidArgumentException ("b==nil").
    std::shared_ptr<YKMatrix3> matrixByPostMultiplyingWith(const YKMatrix3* b) const;

private:
    double _mat[9];
};
