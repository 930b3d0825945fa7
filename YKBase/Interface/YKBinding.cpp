/*
 * Ties one property of a QObject to a model value through a read and a write callback. The
 * constructor checks that the property exists and connects its notify signal to controlChanged;
 * refresh carries values the other way. Both directions share refreshing_, which keeps a refresh
 * from coming back as a change by the control.
 */
#include "YKBinding.h"

#include "NSException.h"

#include <QMetaMethod>
#include <QMetaProperty>

YKValueTransformer YKValueTransformer::negateBoolean() {
    auto negate = [](const QVariant& value) { return QVariant(!value.toBool()); };
    return {negate, negate};
}

YKValueTransformer YKValueTransformer::isNotNil() {
    return {[](const QVariant& value) { return QVariant(value.isValid() && !value.isNull()); }, {}};
}

YKBinding::YKBinding(QObject* object, const char* property, std::function<QVariant()> read,
                     std::function<void(const QVariant&)> write, YKValueTransformer transformer)
    : object_(object), property_(property), read_(std::move(read)), write_(std::move(write)),
      transformer_(std::move(transformer)) {
    if (!object)
        NSException::raise(NSInvalidArgumentException, "A binding needs an object");
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfProperty(property);
    if (index < 0)
        NSException::raise(NSInvalidArgumentException, std::string("No property ") + property);
    const QMetaProperty metaProperty = meta->property(index);
    if (write_ && metaProperty.hasNotifySignal()) {
        // The signal is known only at run time, so the slot is looked up by name as well; renaming
        // controlChanged means changing this string.
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("controlChanged()"));
        connect(object, metaProperty.notifySignal(), this, slot);
    }
}

void YKBinding::refresh() {
    if (!object_ || !read_)
        return;
    QVariant value = read_();
    if (transformer_.transformedValue)
        value = transformer_.transformedValue(value);
    // setProperty can emit the notify signal before it returns, and controlChanged must find the
    // flag set by then.
    refreshing_ = true;
    object_->setProperty(property_.constData(), value);
    refreshing_ = false;
}

void YKBinding::controlChanged() {
    if (refreshing_ || !object_ || !write_)
        return;
    QVariant value = object_->property(property_.constData());
    if (transformer_.reverseTransformedValue)
        value = transformer_.reverseTransformedValue(value);
    write_(value);
}
