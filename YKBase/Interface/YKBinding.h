#pragma once
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>

/// Turns a value on its way between the model and a control: `transformedValue` towards the control,
/// `reverseTransformedValue` back to the model. An empty function passes the value as it is.
struct YKValueTransformer {
    std::function<QVariant(const QVariant&)> transformedValue;
    std::function<QVariant(const QVariant&)> reverseTransformedValue;

    /// true <-> false, both ways.
    static YKValueTransformer negateBoolean();
    /// Whether the value is a valid, non-null one (one way: a control enabled only when something is there).
    static YKValueTransformer isNotNil();
};

/// One binding of a control's property (object, property, transformer) to a model value. `refresh` shows the
/// model's value in the control; when the control changes the property (its notify signal), the value goes back
/// to the model through `write`. Without `write` the binding is one-way. The binding never echoes: a value it
/// writes into the control is not sent back, and a value the control sends is not read back until the next
/// refresh. A binding whose control is gone does nothing.
class YKBinding : public QObject {
    Q_OBJECT
public:
    YKBinding(QObject* object, const char* property, std::function<QVariant()> read,
              std::function<void(const QVariant&)> write = {}, YKValueTransformer transformer = {});

    QObject* object() const { return object_; }
    const QByteArray& property() const { return property_; }
    /// Model -> control.
    void refresh();
    /// Writes `value` to the model as the control would, for a control that changes its bound value itself: through
    /// the transformer's reverse transformation when it has one; a transformer without one logs a warning and
    /// the value goes unchanged. A binding without a way back to the model logs an error and writes nothing.
    void propagateValue(const QVariant& value);

private slots:
    void controlChanged();

private:
    QPointer<QObject> object_;
    QByteArray property_;
    std::function<QVariant()> read_;
    std::function<void(const QVariant&)> write_;
    YKValueTransformer transformer_;
    bool refreshing_ = false;
};
