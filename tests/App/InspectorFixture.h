#pragma once
// The inspector of a document with two targets, its panes shown in a window, for the inspector's tests.
#include "NSUndoManager.h"
#include "QtTestApplication.h"
#include "VLDocument.h"
#include "VLPanesController.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

struct Inspector {
    QApplication& application = QtTestApplication();
    std::shared_ptr<VLDocument> document = std::make_shared<VLDocument>();
    VLPanesController panes;
    QWidget window;

    Inspector() {
        document->addMorphTarget();
        document->undoManager()->removeAllActions();
        panes.setDocument(document);
        auto* layout = new QVBoxLayout(&window);
        for (const auto& pane : panes.panes())
            layout->addWidget(pane.view);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    template <class T> T* child(const char* name) const { return window.findChild<T*>(name); }
};
