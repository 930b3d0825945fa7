/*
 * Compares text attributes and builds attributed text by appending, with each piece becoming one
 * run over the shared string.
 */
#include "NSAttributedString.h"

bool NSTextAttributes::operator==(const NSTextAttributes& other) const {
    return fontFamily == other.fontFamily && pointSize == other.pointSize && bold == other.bold &&
           italic == other.italic && color.redComponent() == other.color.redComponent() &&
           color.greenComponent() == other.color.greenComponent() &&
           color.blueComponent() == other.color.blueComponent() &&
           color.alphaComponent() == other.color.alphaComponent() && color.isCalibrated() == other.color.isCalibrated();
}

NSAttributedString::NSAttributedString(std::string_view text, const NSTextAttributes& attributes) {
    appendString(text, attributes);
}

void NSAttributedString::appendString(std::string_view text, const NSTextAttributes& attributes) {
    if (text.empty())
        return;
    // The run must be recorded before the text is appended, since its location is the old length:
    // "ab" and then "cd" give the runs (0, 2) and (2, 2). Neighbours with equal attributes are not
    // merged.
    runs_.push_back({string_.size(), text.size(), attributes});
    string_.append(text);
}

void NSAttributedString::appendAttributedString(const NSAttributedString& other) {
    if (&other == this) { // the runs and the text would grow under the loop
        const NSAttributedString copy = other;
        appendAttributedString(copy);
        return;
    }
    for (const Run& run : other.runs_)
        appendString(other.textOfRun(run), run.attributes);
}
