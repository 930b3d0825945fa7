#include "YKExpr.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {
struct Parsed {
    std::unique_ptr<YKExprNode> tree = YKExprNodeNew();
    int16_t error = 0;
};

Parsed parse(const std::string& text) {
    Parsed p;
    YKExprParse(*p.tree, text.c_str(), static_cast<int16_t>(text.size()), p.error);
    return p;
}

std::string printed(const YKExprNode& node) {
    std::string out;
    YKExprPrint(node, out);
    return out;
}

/// The points at which a reprinted expression must give the same values as the one it was printed from.
constexpr float sampleXs[] = {-2.5f, -1.0f, 0.0f, 0.5f, 1.5f, 3.0f, 1000.0f};
constexpr float sampleYs[] = {0.0f, -1.3f};

bool sameValue(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

/// Prints the parsed tree, parses the text again and checks that both trees give the same value (bit for bit, or
/// both NaN) and the same evaluation error at every sample point, and that the printed text is a fixed point.
testing::AssertionResult reprintKeepsValue(const YKExprNode& tree) {
    const std::string canonical = printed(tree);
    Parsed again = parse(canonical);
    if (again.error != 0)
        return testing::AssertionFailure() << "\"" << canonical << "\" does not parse again: error " << again.error;
    for (float x : sampleXs) {
        for (float y : sampleYs) {
            int16_t error = 0;
            int16_t errorAgain = 0;
            const float value = YKExprEvaluate(tree, error, x, y);
            const float valueAgain = YKExprEvaluate(*again.tree, errorAgain, x, y);
            if (!sameValue(value, valueAgain) || error != errorAgain)
                return testing::AssertionFailure()
                       << "\"" << canonical << "\" at x=" << x << " y=" << y << ": " << value << " (error " << error
                       << ") became " << valueAgain << " (error " << errorAgain << ")";
        }
    }
    if (printed(*again.tree) != canonical)
        return testing::AssertionFailure() << "\"" << canonical << "\" reprints as \"" << printed(*again.tree) << "\"";
    return testing::AssertionSuccess();
}

struct EvalCase {
    const char* text;
    float x;
    float expected;
    const char* canonical;
};

class ExprEvaluation : public testing::TestWithParam<EvalCase> {};

TEST_P(ExprEvaluation, ParsesEvaluatesAndPrintsCanonically) {
    const EvalCase& c = GetParam();
    Parsed p = parse(c.text);
    ASSERT_EQ(p.error, 0) << c.text;
    int16_t error = 0;
    EXPECT_FLOAT_EQ(YKExprEvaluate(*p.tree, error, c.x, 0.0f), c.expected) << c.text;
    EXPECT_EQ(error, 0);
    EXPECT_EQ(printed(*p.tree), c.canonical) << c.text;
    EXPECT_TRUE(reprintKeepsValue(*p.tree)) << c.text;
}

INSTANTIATE_TEST_SUITE_P(PrecedenceAndAssociativity, ExprEvaluation,
                         testing::Values(EvalCase{"1+2*3", 0, 7, "1+2*3"}, EvalCase{"2^3^2", 0, 64, "2^3^2"},
                                         EvalCase{"8/4/2", 0, 1, "8/4/2"}, EvalCase{"1-2-3", 0, -4, "1-2-3"},
                                         EvalCase{"1-(2-3)", 0, 2, "1-(2-3)"},
                                         EvalCase{"2/(3*4)", 0, 2.0f / 12.0f, "2/(3*4)"},
                                         EvalCase{"(1+2)*3", 0, 9, "(1+2)*3"}, EvalCase{"(2*3)^2", 0, 36, "(2*3)^2"},
                                         EvalCase{"-x^2", 3, -9, "-x^2"}, EvalCase{"(-x)*2", 3, -6, "(-x)*2"},
                                         EvalCase{"x-1", 5, 4, "x-1"}, EvalCase{"(x+1)*(x-1)", 3, 8, "(x+1)*(x-1)"},
                                         EvalCase{"((x+1))", 1, 2, "x+1"}, EvalCase{"0-x", 2, -2, "-x"},
                                         EvalCase{"()", 0, 0, "0"}));

// Operands grouped against the parser's left associativity, or a unary minus after an operator, keep their
// parentheses: without them the text would read back as another expression.
INSTANTIATE_TEST_SUITE_P(
    BracketsThatKeepTheValue, ExprEvaluation,
    testing::Values(EvalCase{"2^(x^2)", 1.5f, std::pow(2.0f, 2.25f), "2^(x^2)"}, EvalCase{"(2^x)^2", 1.5f, 8, "2^x^2"},
                    EvalCase{"x+(-1)", 5, 4, "x+(-1)"}, EvalCase{"x-(-1)", 5, 6, "x-(-1)"},
                    EvalCase{"x*(-2)", 5, -10, "x*(-2)"}, EvalCase{"2^(-x)", 1, 0.5f, "2^(-x)"},
                    EvalCase{"-x+1", 5, -4, "-x+1"}, EvalCase{"x+(1-x)", 0.1f, 0.1f + (1 - 0.1f), "x+(1-x)"},
                    EvalCase{"x*(3/x)", 0.7f, 0.7f * (3 / 0.7f), "x*(3/x)"},
                    EvalCase{"x*(x*3)", 0.7f, 0.7f * (0.7f * 3), "x*(x*3)"}, EvalCase{"x+2*(3)", 2, 8, "x+2*3"},
                    EvalCase{"sin(-x)", 1, std::sin(-1.0f), "sin(-x)"}, EvalCase{"-(-x)", 2, 2, "-(-x)"}));

INSTANTIATE_TEST_SUITE_P(
    FunctionsAndWords, ExprEvaluation,
    testing::Values(
        EvalCase{"exp(x)", 1, std::exp(1.0f), "exp(x)"}, EvalCase{"ln(x)", 1, 0, "ln(x)"},
        EvalCase{"log(x)", 100, 2, "log(x)"}, EvalCase{"sqrt(x)", 4, 2, "sqrt(x)"}, EvalCase{"abs(x)", -2, 2, "abs(x)"},
        EvalCase{"sin(x)", 0.5f, std::sin(0.5f), "sin(x)"}, EvalCase{"cos(x)", 0.5f, std::cos(0.5f), "cos(x)"},
        EvalCase{"tan(x)", 0.5f, std::tan(0.5f), "tan(x)"}, EvalCase{"asin(x)", 0.5f, std::asin(0.5f), "asin(x)"},
        EvalCase{"acos(x)", 0.5f, std::acos(0.5f), "acos(x)"}, EvalCase{"atan(x)", 0.5f, std::atan(0.5f), "atan(x)"},
        EvalCase{"sinh(x)", 0.5f, std::sinh(0.5f), "sinh(x)"}, EvalCase{"cosh(x)", 0.5f, std::cosh(0.5f), "cosh(x)"},
        EvalCase{"tanh(x)", 0.5f, std::tanh(0.5f), "tanh(x)"},
        // Names are recognised by their first letters and need no parentheses.
        EvalCase{"sinx", 0.5f, std::sin(0.5f), "sin(x)"}, EvalCase{"shx", 0.5f, std::sinh(0.5f), "sinh(x)"},
        EvalCase{"chx", 0.5f, std::cosh(0.5f), "cosh(x)"}, EvalCase{"thx", 0.5f, std::tanh(0.5f), "tanh(x)"},
        EvalCase{"sqrtx", 9, 3, "sqrt(x)"}, EvalCase{"sin(x)^2", 0.5f, std::pow(std::sin(0.5f), 2.0f), "sin(x)^2"},
        // n and t read as x, p and r as y (0 here).
        EvalCase{"n+t", 2, 4, "x+x"}, EvalCase{"p+r", 2, 0, "y+y"}));

INSTANTIATE_TEST_SUITE_P(
    Numbers, ExprEvaluation,
    testing::Values(EvalCase{"2x", 7, 2, "2"}, EvalCase{".5", 0, 5, "5"}, EvalCase{"1.25", 0, 1.25f, "1.25"},
                    EvalCase{"x2", 7, 2, "2"}, EvalCase{"0.1", 0, 0.1f, "0.1"},
                    // Exponents, as the printer writes very small and large numbers.
                    EvalCase{"x*0.00001", 2, 2e-5f, "x*1e-05"}, EvalCase{"123456789", 0, 123456789.0f, "123456792"},
                    EvalCase{"0.7*x", 1, 0.7f, "0.7*x"}, EvalCase{"3.14159265", 1, 3.14159265f, "3.1415927"},
                    EvalCase{"1e30*x", 1, 1e30f, "1e+30*x"}, EvalCase{"1e-45", 0, 1e-45f, "1e-45"},
                    EvalCase{"1e-50", 0, 0, "0"}, // below the float range: zero
                    EvalCase{"340282346638528859811704183484516925440", 0, std::numeric_limits<float>::max(),
                             "3.4028235e+38"},
                    EvalCase{"2.5e-1+1e3", 0, 1000.25f, "0.25+1000"}, EvalCase{"x-2e+2", 1, -199, "x-200"},
                    EvalCase{"2exp(x)", 0, 1, "exp(x)"}));

TEST(ExprParse, ReportsEachErrorCode) {
    const struct {
        const char* text;
        int16_t error;
    } cases[] = {
        {"(x", 1},
        {"x)", 1},
        {"x)-(y", 1}, // a closing parenthesis before its opening one
        {"x,y", 2},
        {"2#", 2},
        {"a", 2},
        {"cot", 2},
        {"e", 2},
        {"2e", 2},
        {"2e-", 2},
        {"(2)e5", 2},
        {"2 + 1", 2},
        {"X", 2},
        {"z", 2},
        {"", 3},
        {"ln", 3},
        {"2+", 3},
        {"*2", 3},
        {"(-)", 3},
        {"sin", 3},
        {"(*2)", 3},
        {"x+-1", 3}, // a minus after an operator is not read as a sign
        // Numbers beyond the float range have no text that reads back: refused rather than kept as infinity.
        {"1e39", 3},
        {"x*1e99", 3},
        {"2^1e999999999", 3},
        {"sin(x)+1000000000000000000000000000000000000000", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.text).error, c.error) << c.text;
}

TEST(ExprParse, ReadsVariablesSeparately) {
    Parsed p = parse("x*y");
    ASSERT_EQ(p.error, 0);
    int16_t error = 0;
    EXPECT_FLOAT_EQ(YKExprEvaluate(*p.tree, error, 3, 4), 12);
}

TEST(ExprEvaluate, ReportsDomainErrorsAndAnswersZero) {
    const struct {
        const char* text;
        float x;
        int16_t error;
        float value;
    } cases[] = {
        {"1/x", 0, 1, 0},   {"sqrt(x)", -1, 2, 0},   {"x^0.5", -4, 2, 0}, {"x^2", -4, 0, 16},
        {"ln(x)", 0, 1, 0}, {"ln(x)", -1, 2, 0},     {"log(x)", 0, 1, 0}, {"log(x)", -2, 2, 0},
        {"1+1/x", 0, 1, 0}, {"(-8)^(1/3)", 0, 2, 0}, {"x^3", -2, 0, -8},
    };
    for (const auto& c : cases) {
        Parsed p = parse(c.text);
        ASSERT_EQ(p.error, 0) << c.text;
        int16_t error = 0;
        EXPECT_FLOAT_EQ(YKExprEvaluate(*p.tree, error, c.x, 0), c.value) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_TRUE(reprintKeepsValue(*p.tree)) << c.text;
    }
    // Out of a function's domain but not listed as an error: the library's answer.
    Parsed p = parse("asin(x)");
    int16_t error = 0;
    EXPECT_TRUE(std::isnan(YKExprEvaluate(*p.tree, error, 2, 0)));
    EXPECT_EQ(error, 0);
}

TEST(ExprNumbers, ReadsDigitsAndFraction) {
    const std::string text = "-12.5x";
    EXPECT_FLOAT_EQ(YKExprReadNumber(text.c_str(), 6, 0), -12.5f);
    EXPECT_FLOAT_EQ(YKExprReadNumber(text.c_str(), 3, 1), 12.0f); // stops at the end it is given
    EXPECT_FLOAT_EQ(YKExprReadNumber("3.", 2, 0), 3.0f);
    // Beyond the float range: infinity above it, zero below it, however the literal is written.
    for (const std::string huge : {"1e39", "0.5e40", "400000000000000000000000000000000000000", "-1e99"})
        EXPECT_TRUE(std::isinf(YKExprReadNumber(huge.c_str(), static_cast<int>(huge.size()), 0))) << huge;
    for (const std::string tiny : {"1e-46", "0.0001e-43", "100e-50"})
        EXPECT_EQ(YKExprReadNumber(tiny.c_str(), static_cast<int>(tiny.size()), 0), 0.0f) << tiny;
}

TEST(ExprPrint, LongExpressionsPrintCompletely) {
    // Far beyond the 511 characters a fixed print buffer held.
    std::string text = "x";
    for (int i = 0; i < 400; ++i)
        text += "+sin(x)";
    Parsed p = parse(text);
    ASSERT_EQ(p.error, 0);
    const std::string out = printed(*p.tree);
    EXPECT_EQ(out, text.substr(0, 1) + std::string(text.begin() + 1, text.end()));
    EXPECT_GT(out.size(), 2000u);
}

TEST(ExprParse, DeepestTextsOfMaximumLength) {
    // The longest text the 16-bit count allows, as a left-deep chain and as nested unary minus.
    std::string chain = "x";
    while (chain.size() + 2 <= 32767)
        chain += "+x";
    Parsed p = parse(chain);
    ASSERT_EQ(p.error, 0);
    int16_t error = 0;
    EXPECT_FLOAT_EQ(YKExprEvaluate(*p.tree, error, 1, 0), static_cast<float>((chain.size() + 1) / 2));
    EXPECT_EQ(printed(*p.tree), chain);
    auto copy = YKExprNodeCopy(*p.tree);
    YKExprNodeFree(std::move(copy));
}

TEST(ExprParse, NestingUpToTheLimitParsesDeeperIsRefused) {
    auto nestedSum = [](int levels) { return std::string(levels, '(') + "x+1" + std::string(levels, ')'); };
    auto nestedMinus = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "-(";
        return text + "x" + std::string(levels, ')');
    };
    // A function name needs no parentheses, but its canonical text has them: "abs(absx)" prints one level deeper.
    auto nestedAbs = [](int levels) {
        std::string text;
        for (int i = 1; i < levels; ++i)
            text += "abs(";
        return text + "absx" + std::string(levels - 1, ')');
    };
    for (const auto& [levels, error] : {std::pair{YKExprMaximumNesting, 0}, std::pair{YKExprMaximumNesting + 1, 3}}) {
        Parsed sum = parse(nestedSum(levels));
        ASSERT_EQ(sum.error, error) << levels;
        Parsed minus = parse(nestedMinus(levels));
        ASSERT_EQ(minus.error, error) << levels;
        Parsed abs = parse(nestedAbs(levels));
        ASSERT_EQ(abs.error, error) << levels;
        if (error != 0)
            continue;
        int16_t evaluationError = 0;
        EXPECT_EQ(YKExprEvaluate(*sum.tree, evaluationError, 2, 0), 3.0f);
        EXPECT_EQ(YKExprEvaluate(*minus.tree, evaluationError, 2, 0), levels % 2 ? -2.0f : 2.0f);
        EXPECT_EQ(YKExprEvaluate(*abs.tree, evaluationError, -2, 0), 2.0f);
        EXPECT_TRUE(reprintKeepsValue(*minus.tree));
        EXPECT_TRUE(reprintKeepsValue(*abs.tree));
    }
    // The longest text the 16-bit count allows, all of it parentheses.
    Parsed longest = parse(nestedMinus((32767 - 1) / 3));
    EXPECT_EQ(longest.error, 3);
}

TEST(ExprParse, RandomTextsNeverCrashOrHang) {
    // Texts over the language's own characters plus a few foreign ones; every outcome must be an error code or a
    // tree that evaluates and prints.
    const std::string alphabet = "0123456789.()+-*/^xyntprsqcoaelbhi,# ";
    std::mt19937 random(20261212);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 60);
    int parsedCount = 0;
    for (int round = 0; round < 30000; ++round) {
        std::string text;
        for (int n = length(random); n > 0; --n)
            text += alphabet[pick(random)];
        Parsed p = parse(text);
        ASSERT_GE(p.error, 0);
        ASSERT_LE(p.error, 3);
        if (p.error != 0)
            continue;
        ++parsedCount;
        int16_t error = 0;
        const float value = YKExprEvaluate(*p.tree, error, 0.7f, -1.3f);
        if (error != 0) {
            ASSERT_EQ(value, 0.0f);
        }
        ASSERT_TRUE(reprintKeepsValue(*p.tree)) << text;
    }
    EXPECT_GT(parsedCount, 200); // the evaluation and printing paths were reached
}

/// Well-formed texts of random shape: every operator, operands grouped either way by parentheses, unary minus,
/// functions and numbers of every size and precision.
class RandomExpression {
public:
    explicit RandomExpression(uint32_t seed) : random_(seed) {}

    std::string text(int depth) {
        if (depth == 0 || chance(0.25))
            return atom();
        switch (pick(4)) {
        case 0: {
            static const char operators[] = "+-*/^";
            return operand(depth) + operators[pick(5)] + operand(depth);
        }
        case 1:
            return "(-" + text(depth - 1) + ")";
        case 2: {
            static const char* const names[] = {"exp", "ln",   "log",  "sqrt", "abs",  "sin",  "cos",
                                                "tan", "asin", "acos", "atan", "sinh", "cosh", "tanh"};
            return std::string(names[pick(14)]) + "(" + text(depth - 1) + ")";
        }
        default:
            return "(" + text(depth - 1) + ")";
        }
    }

private:
    std::string operand(int depth) { return chance(0.5) ? "(" + text(depth - 1) + ")" : text(depth - 1); }

    std::string atom() {
        switch (pick(5)) {
        case 0:
            return "x";
        case 1:
            return "y";
        case 2:
            return std::to_string(pick(1000));
        case 3: { // long decimals, rounded on reading
            std::string digits = std::to_string(pick(100000000)) + "." + std::to_string(pick(100000000));
            return digits;
        }
        default: { // any float of the range, written with more digits than it needs
            const float value = std::ldexp(static_cast<float>(pick(1 << 24)) / (1 << 24), pick(250) - 125);
            char number[48];
            std::snprintf(number, sizeof number, "%.12e", static_cast<double>(value));
            return number;
        }
        }
    }

    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    std::mt19937 random_;
};

TEST(ExprPrint, RandomExpressionsKeepTheirValueWhenReprinted) {
    RandomExpression generator(25);
    for (int round = 0; round < 30000; ++round) {
        const std::string text = generator.text(1 + round % 7);
        Parsed p = parse(text);
        ASSERT_EQ(p.error, 0) << text;
        ASSERT_TRUE(reprintKeepsValue(*p.tree)) << text;
    }
}
} // namespace
