#pragma once
// Header-only: included by user-interface tests, which link Qt.
#include "YKColorWell.h"

#include <QColorDialog>
#include <QTest>
#include <gtest/gtest.h>

/// What the user does: clicks the well and accepts `chosen` in the dialog it opens.
inline void chooseInColorWell(YKColorWell& well, const QColor& chosen) {
    QTest::mouseClick(&well, Qt::LeftButton);
    QColorDialog* dialog = well.dialog();
    ASSERT_NE(dialog, nullptr);
    dialog->setCurrentColor(chosen);
    dialog->accept();
}
