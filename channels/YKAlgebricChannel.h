#pragma once
#include "YKAlgebricInterpreter.h"
#include "YKChannel.h"

#include <memory>
#include <optional>
#include <string>

/// A channel whose value is an algebraic expression of the time t ("2*t+1", "sin(t)").
class YKAlgebricChannel : public YKChannel {
public:
    NS_OBJECT_CLASS(YKAlgebricChannel, YKChannel)

    explicit YKAlgebricChannel(std::string name = "no name");

    /// Parses the text in t and keeps its canonical form; false (the old expression lost, the value 0) when it
    /// does not parse. On success invalidates and posts the change.
    bool setExpression(const std::string& text);
    /// The canonical text, none after a failed setExpression.
    std::optional<std::string> expression() const { return interpreter_->expression(); }
    const YKAlgebricInterpreter& interpreter() const { return *interpreter_; }
    /// Takes a copy of a parsed expression (one kept to undo an expression change: canonical texts do not all
    /// parse back), then invalidates and posts the change.
    void setInterpreter(const YKAlgebricInterpreter& interpreter);

    float valueForTime(const YKTime& time) const override;
    bool initWithChannel(const YKChannel& other) override;
    std::shared_ptr<YKChannel> copy() const override;

    /// Keyed: the base keys, then "interpreter".
    void encodeWithCoder(NSCoder& coder) const override;
    void initWithCoder(NSCoder& coder) override;

private:
    std::shared_ptr<YKAlgebricInterpreter> interpreter_;
};
