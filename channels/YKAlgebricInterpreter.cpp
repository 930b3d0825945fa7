/*
 * Parses a text into a tree, prints the tree back as the canonical text, and evaluates the tree in
 * x and y. In mode 1 setExpression rewrites t as x before parsing and x as t after printing, so
 * the parser needs to know only x and y. Copies clone the tree, while archives hold just text and
 * mode and are parsed again on reading.
 */
#include "YKAlgebricInterpreter.h"

#include "NSCoder.h"
#include "NSString.h"
#include "YKChannelSequentialCoding.h"
#include "YKDebug.h"
#include "YKX_TSubstitution.h"
namespace {
// Text lengths are 16-bit counts in the parser.
constexpr size_t YKExprMaximumLength = 32767;
} // namespace

YKAlgebricInterpreter::YKAlgebricInterpreter(const YKAlgebricInterpreter& other) {
    *this = other;
}

YKAlgebricInterpreter& YKAlgebricInterpreter::operator=(const YKAlgebricInterpreter& other) {
    // Without this test, node_.reset() below would destroy the very tree that is to be copied.
    if (this == &other)
        return *this;
    mode_ = other.mode_;
    lastError_ = 0;
    node_.reset();
    algebricString_ = other.algebricString_;
    node_ = other.node_ ? YKExprNodeCopy(*other.node_) : nullptr;
    return *this;
}

bool YKAlgebricInterpreter::setExpression(const std::string& text, int32_t mode) {
    if (mode != 0 && mode != 1)
        return false;
    mode_ = mode;
    const std::string prepared = mode == 1 ? cleanedXStringFromTString(text) : cleanedAlgebricString(text);
    algebricString_.reset();
    node_.reset();

    // Parsed into a local tree, so node_ receives one only after the text was read without error.
    auto root = YKExprNodeNew();
    int16_t error = 0;
    if (prepared.size() > YKExprMaximumLength)
        error = 3; // a longer text would wrap the 16-bit count and be read in part
    else
        YKExprParse(*root, prepared.c_str(), static_cast<int16_t>(prepared.size()), error);
    lastError_ = error;
    if (error != 0) {
        // A text the user typed wrong, which the caller answers; no fault of the program's.
        YKLogInfo("The expression \"{}\" was not read: set err = {}", text, error);
        return false;
    }
    std::string canonical;
    YKExprPrint(*root, canonical);
    algebricString_ = mode == 1 ? tStringFromXString(canonical) : canonical;
    node_ = std::move(root);
    return true;
}

float YKAlgebricInterpreter::evalXYExpression(float x, float y) const {
    if (!node_)
        return 0.0f;
    // The code is dropped here; callers see only the returned number.
    int16_t error = 0;
    return YKExprEvaluate(*node_, error, x, y);
}

void YKAlgebricInterpreter::encodeWithCoder(NSCoder& coder) const {
    if (!coder.allowsKeyedCoding()) {
        coder.encodeObject(algebricString_ ? NSString::make(*algebricString_) : nullptr);
        coder.encodeInt32Value(mode_);
        return;
    }
    coder.encodeObject(algebricString_ ? NSString::make(*algebricString_) : nullptr, "algebricString");
    coder.encodeInt32(mode_, "mode");
}

void YKAlgebricInterpreter::initWithCoder(NSCoder& coder) {
    std::shared_ptr<NSString> text;
    if (coder.allowsKeyedCoding()) {
        text = coder.decodeObjectOfClass<NSString>("algebricString");
        mode_ = coder.decodeInt32("mode");
    } else {
        text = YKDecodeSequentialString(coder, "expression");
        mode_ = coder.decodeInt32Value();
    }
    // Cleared here because setExpression changes nothing for a mode it refuses: a stored mode of 2
    // must give an empty interpreter, not the previous expression.
    node_.reset();
    algebricString_.reset();
    if (text)
        setExpression(text->value(), mode_);
}
