/*
 * Sends a value straight to the write callback, without reading or setting the control's property.
 * The reverse transformation runs before the callback is checked, so it also runs for a binding
 * that then writes nothing.
 */
#include "YKBinding.h"

#include "YKDebug.h"

void YKBinding::propagateValue(const QVariant& value) {
    QVariant modelValue = value;
    const bool hasTransformer = transformer_.transformedValue || transformer_.reverseTransformedValue;
    if (transformer_.reverseTransformedValue)
        modelValue = transformer_.reverseTransformedValue(value);
    else if (hasTransformer)
        YKLogWarning("Binding \"{}\" has value transformer, but it doesn't allow reverse transformations",
                     property_.toStdString());
    if (!write_) {
        YKLogError("NSObservedKeyPathKey was nil for binding \"{}\"", property_.toStdString());
        return;
    }
    write_(modelValue);
}
