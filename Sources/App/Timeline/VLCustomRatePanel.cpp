#include "VLCustomRatePanel.h"

#include "VLDocument.h"
#include "VLInterfaceText.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

VLCustomRatePanel::VLCustomRatePanel(VLDocument& document, QWidget* parent) : QDialog(parent), document_(document) {
    setWindowTitle(VLLocalizedText("custom_rate_title"));
    rateField_ = new QLineEdit(QString::number(double(document.reqRate()), 'g', 6), this);
    rateField_->setObjectName("reqRate");
    message_ = new QLabel(this);
    message_->setObjectName("rateMessage");
    message_->setWordWrap(true);
    auto* form = new QFormLayout;
    form->addRow(VLLocalizedText("custom_rate_label"), rateField_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &VLCustomRatePanel::okRate);
    connect(buttons, &QDialogButtonBox::rejected, this, &VLCustomRatePanel::cancelRate);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(message_);
    layout->addWidget(buttons);
    // The panel is as large as its texts need: the refusal, set while it is open, grows it rather than being cut.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void VLCustomRatePanel::okRate() {
    bool ok = false;
    const QString text = rateField_->text().trimmed();
    double rate = QLocale().toDouble(text, &ok);
    if (!ok)
        rate = text.toDouble(&ok);
    // The document refuses a rate whose frame would last no time at all or forever.
    if (!ok || !document_.setReqRate(rate)) {
        message_->setText(VLLocalizedText("custom_rate_refused"));
        rateField_->selectAll();
        rateField_->setFocus();
        return;
    }
    done(0);
}

void VLCustomRatePanel::cancelRate() {
    done(1);
}
