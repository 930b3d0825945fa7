#pragma once
#include "NSObject.h"
#include "YKExpr.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

/// Holds one algebraic expression: the parsed tree for evaluation and its canonical text.
/// Mode 0: the text is in the variables x and y. Mode 1: the text is in the time t (y then reads as 0).
class YKAlgebricInterpreter : public NSObject {
public:
    NS_OBJECT_CLASS(YKAlgebricInterpreter, NSObject)

    YKAlgebricInterpreter() = default;
    YKAlgebricInterpreter(const YKAlgebricInterpreter& other);
    YKAlgebricInterpreter& operator=(const YKAlgebricInterpreter& other);

    /// Parses the text and, on success, keeps the tree and replaces the text by its canonical form. A mode other
    /// than 0 or 1 answers false and changes nothing. A parse error (a text typed wrong) is logged as information
    /// only ("set err = %d") and leaves the interpreter empty: no expression, evaluating to 0.
    bool setExpression(const std::string& text, int32_t mode);

    /// The canonical text: empty at creation, none after a failed parse.
    const std::optional<std::string>& expression() const { return algebricString_; }
    int32_t mode() const { return mode_; }

    /// 0 without an expression and on an evaluation error (which is not reported).
    float evalXYExpression(float x, float y) const;
    /// evalXYExpression(t, 0).
    float evalTExpression(float t) const { return evalXYExpression(t, 0.0f); }

    /// Keyed form: "algebricString" and "mode". Reading parses the text again (when there is one).
    void encodeWithCoder(NSCoder& coder) const override;
    void initWithCoder(NSCoder& coder) override;

    /// The code of the last failed parse, 0 after a successful one.
    int16_t lastParseError() const { return lastError_; }

private:
    int32_t mode_ = 0;
    std::optional<std::string> algebricString_ = std::string();
    std::unique_ptr<YKExprNode> node_;
    int16_t lastError_ = 0;
};
