/*
 * Checks a YKBinding between a model, reached through a getter and an optional setter, and a named
 * property of a control. refresh() carries the model's value to the control, and a change in the
 * control goes back through the setter.
 */
#include "NSException.h"
#include "QtTestApplication.h"
#include "YKBinding.h"

#include <QCheckBox>
#include <QSpinBox>
#include <gtest/gtest.h>

TEST(YKBinding, ValuesTravelBothWaysThroughTheTransformerWithoutEcho) {
    QtTestApplication();
    int model = 7;
    int writes = 0;
    auto* box = new QSpinBox;
    box->setRange(-100, 100);
    // The control shows the model's value doubled.
    YKBinding binding(
        box, "value", [&] { return QVariant(model); },
        [&](const QVariant& value) {
            ++writes;
            model = value.toInt();
        },
        {[](const QVariant& v) { return QVariant(v.toInt() * 2); }, [](const QVariant& v) { return QVariant(v.toInt() / 2); }});
    binding.refresh();
    EXPECT_EQ(box->value(), 14);
    EXPECT_EQ(writes, 0); // showing the model's value is not sent back

    // The way back halves the value, so 30 is stored as 15, in a single write.
    box->setValue(30);
    EXPECT_EQ(model, 15);
    EXPECT_EQ(writes, 1);

    // A binding whose control went does nothing.
    delete box;
    model = 1;
    binding.refresh();
    EXPECT_EQ(writes, 1);
}

TEST(YKBinding, AOneWayBindingOnlyShowsAndAnUnknownPropertyIsRefused) {
    QtTestApplication();
    QCheckBox box;
    bool model = true;
    YKBinding binding(&box, "checked", [&] { return QVariant(model); }, {}, YKValueTransformer::negateBoolean());
    binding.refresh();
    EXPECT_FALSE(box.isChecked());
    // Written back through the negation, a checked box would make the model false; it stays true
    // because the setter is empty.
    box.setChecked(true);
    EXPECT_TRUE(model);
    EXPECT_THROW(YKBinding(&box, "noSuchProperty", [] { return QVariant(); }), NSException);
    EXPECT_THROW(YKBinding(nullptr, "checked", [] { return QVariant(); }), NSException);
    EXPECT_EQ(YKValueTransformer::isNotNil().transformedValue(QVariant()), QVariant(false));
    // A zero is still a value; only an empty QVariant counts as nil.
    EXPECT_EQ(YKValueTransformer::isNotNil().transformedValue(QVariant(0)), QVariant(true));
}
