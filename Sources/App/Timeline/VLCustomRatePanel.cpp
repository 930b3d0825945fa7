#include "VLCustomRatePanel.h"

#include "VLDocument.h"
#include "VLFrameRates.h"
#include "VLInterfaceText.h"
#include "YKNumberText.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

VLCustomRatePanel::VLCustomRatePanel(VLDocument& document, QWidget* parent) : QDialog(parent), document_(document) {
    setWindowTitle(VLLocalizedText("custom_rate_title"));
    // The rate in force when it is a custom one (also after the document was reopened, which keeps no typed rate),
    // else the custom rate typed last.
    const double offered = document.indexOfSelectedFrameRate() == VLCustomFrameRateIndex ? document.frameRate()
                                                                                         : double(document.reqRate());
    rateField_ = new QLineEdit(this);
    rateField_->setText(YKNumberText(offered, 3, rateField_->locale(), true));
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
    const QString text = rateField_->text();
    const std::optional<double> rate = YKReadNumber(text, rateField_->locale());
    // The document refuses a rate whose frame would last no time at all or forever.
    if (!rate || !document_.setReqRate(*rate)) {
        message_->setText(rate ? VLLocalizedText("custom_rate_refused")
                               : YKUnreadableNumberSentence(text, rateField_->locale()));
        rateField_->selectAll();
        rateField_->setFocus();
        return;
    }
    done(0);
}

void VLCustomRatePanel::cancelRate() {
    done(1);
}
