/*
 * Puts up a window with a check box, an empty two-column table and two buttons, and connects the
 * controls to the controller's own methods. The widgets are made in one go on the first request
 * and reused afterwards, so later requests just bring the same window forward.
 */
#include "YKLogFilterWindowController.h"

#include "YKDebug.h"

#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

YKLogFilterWindowController::YKLogFilterWindowController(QObject* parent) : QObject(parent) {}

YKLogFilterWindowController::~YKLogFilterWindowController() {
    // The window has no parent widget, so nothing else owns it. If it was destroyed earlier, the
    // QPointer is null and the delete does nothing.
    delete window_;
}

void YKLogFilterWindowController::showWindow() {
    if (!window_) {
        window_ = new QWidget(nullptr, Qt::Window);
        window_->setObjectName(windowNibName());
        window_->setWindowTitle(tr("Log Filters"));
        auto* layout = new QVBoxLayout(window_);
        auto* uses = new QCheckBox(tr("Use filters"), window_);
        connect(uses, &QCheckBox::toggled, this, [this](bool on) { setUsesFilters(on); });
        layout->addWidget(uses);
        auto* table = new QTableWidget(0, 2, window_);
        table->setHorizontalHeaderLabels({tr("Name"), tr("Tags")});
        layout->addWidget(table);
        auto* buttons = new QHBoxLayout;
        auto* add = new QPushButton(QStringLiteral("+"), window_);
        connect(add, &QPushButton::clicked, this, [this] { addNewFilter(); });
        auto* update = new QPushButton(tr("Update"), window_);
        connect(update, &QPushButton::clicked, this, [this] { updateFilters(); });
        buttons->addWidget(add);
        buttons->addStretch();
        buttons->addWidget(update);
        layout->addLayout(buttons);
        window_->resize(420, 300);
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void YKLogFilterWindowController::setFilters(const QVariantList& filters) {
    QString description;
    // The temporary QDebug ends with this statement, so `description` is complete before it is
    // logged.
    QDebug(&description).noquote() << filters;
    YKLogVerbose("setting array for filters: array= {}", description.toStdString());
}
