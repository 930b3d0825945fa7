/*
 * Answers each value by evaluating an expression in t that the channel's own interpreter holds as
 * a parsed tree. Setting a new expression or interpreter ends in YKChannelSettingDidChange, while
 * copying and decoding swap the interpreter without announcing it. Whatever replaces interpreter_
 * must leave it non-null, because evaluation and the header's accessors dereference it unchecked.
 */
#include "YKAlgebricChannel.h"

#include "NSCoder.h"
#include "NSException.h"
#include "YKChannelEditUndo.h"


YKAlgebricChannel::YKAlgebricChannel(std::string name)
    : YKChannel(std::move(name)), interpreter_(std::make_shared<YKAlgebricInterpreter>()) {}

bool YKAlgebricChannel::setExpression(const std::string& text) {
    // Mode 1 means a text in t: after "2*t+1", valueForTime at time 3 gives 7.
    if (!interpreter_->setExpression(text, 1))
        return false;
    YKChannelSettingDidChange(*this);
    return true;
}

void YKAlgebricChannel::setInterpreter(const YKAlgebricInterpreter& interpreter) {
    // The copy is complete before the old interpreter is released, so passing this channel's own
    // interpreter() works too.
    interpreter_ = std::make_shared<YKAlgebricInterpreter>(interpreter);
    YKChannelSettingDidChange(*this);
}

float YKAlgebricChannel::valueForTime(const YKTime& time) const {
    return interpreter_->evalTExpression(time.time());
}

bool YKAlgebricChannel::initWithChannel(const YKChannel& other) {
    if (!YKChannel::initWithChannel(other))
        return false;
    // The base call has confirmed that both are of exactly the same class, so the cast needs no
    // check.
    const auto& source = static_cast<const YKAlgebricChannel&>(other);
    // A copy of the interpreter rather than a new parse: canonical texts in exponent notation ("1e-05") do
    // not parse back.
    interpreter_ = std::make_shared<YKAlgebricInterpreter>(*source.interpreter_);
    return true;
}

std::shared_ptr<YKChannel> YKAlgebricChannel::copy() const {
    return channelWithChannel<YKAlgebricChannel>(*this);
}

void YKAlgebricChannel::encodeWithCoder(NSCoder& coder) const {
    YKChannel::encodeWithCoder(coder);
    if (coder.allowsKeyedCoding())
        coder.encodeObject(interpreter_, "interpreter");
    else
        coder.encodeObject(interpreter_);
}

void YKAlgebricChannel::initWithCoder(NSCoder& coder) {
    YKChannel::initWithCoder(coder);
    if (coder.allowsKeyedCoding()) {
        interpreter_ = coder.decodeObjectOfClass<YKAlgebricInterpreter>("interpreter");
    } else {
        const NSObjectPtr object = coder.decodeObject();
        interpreter_ = std::dynamic_pointer_cast<YKAlgebricInterpreter>(object);
        if (object && !interpreter_)
            NSException::raise(NSInvalidUnarchiveOperationException, "the expression is no interpreter");
    }
    // An archive that holds no interpreter gives an empty one, which evaluates to 0.
    if (!interpreter_)
        interpreter_ = std::make_shared<YKAlgebricInterpreter>();
}
