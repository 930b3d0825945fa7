/*
 * Carries a region and its use flag from a texture into an editing view and, on Apply, back again.
 * setTexture loads both into the view, the check box forwards its state there, and apply reads the
 * view alone, so the view holds the pending edit. Apply and its undo and redo all write through
 * writeRegion and then call didChange when one is set.
 */
#include "VLRoiController.h"

#include "NSImage.h"
#include "NSUndoManager.h"
#include "PMTexture.h"
#include "VLImageTool.h"
#include "VLInterfaceText.h"
#include "YKBitmapPixels.h"
#include "YKRoiView.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <opencv2/core.hpp>

namespace {

// The texture's picture for the view: its best bitmap as premultiplied 8-bit RGBA.
QImage pictureOfTexture(const PMTexture& texture) {
    const auto image = texture.image();
    if (!image)
        return QImage();
    const auto rep = VLImageTool::bestRepresentation(*image);
    if (!rep)
        return QImage();
    cv::Mat rgba;
    YKBitmapToRGBA8(*rep, rgba, true);
    // This QImage constructor only wraps the pixels of rgba, which are freed on return, so copy()
    // gives the result its own memory.
    return QImage(rgba.data, rgba.cols, rgba.rows, int(rgba.step), QImage::Format_RGBA8888_Premultiplied).copy();
}

void writeRegion(PMTexture& texture, bool useRoi, CGRect roi) {
    texture.setUseRoi(useRoi);
    texture.setRoi(roi);
}

// Undo puts the flag and region back, registering the values it replaced, so undo and redo alternate.
void registerRegionRestore(NSUndoManager* undo, const std::shared_ptr<PMTexture>& texture,
                           const std::function<void()>& didChange, bool useRoi, CGRect roi) {
    // The closure captures the shared pointer and the callback by value, so the texture stays
    // alive as long as the step is kept. With region A replaced by B, undo writes A and registers
    // B, then redo writes B and registers A.
    undo->registerUndoWithTarget(texture.get(), [=] {
        const bool replacedUse = texture->useRoi();
        const CGRect replacedRoi = texture->roi();
        writeRegion(*texture, useRoi, roi);
        registerRegionRestore(undo, texture, didChange, replacedUse, replacedRoi);
        if (didChange)
            didChange();
    });
}

} // namespace

VLRoiController::VLRoiController(QWidget* documentWindow, NSUndoManager* undoManager, std::function<void()> didChange)
    : QDialog(documentWindow), undoManager_(undoManager), didChange_(std::move(didChange)),
      roiView_(new YKRoiView(this)), useRoi_(new QCheckBox(VLLocalizedText("roi_use"), this)) {
    setWindowTitle(VLLocalizedText("roi_title"));
    setWindowModality(Qt::WindowModal);
    roiView_->setMinimumSize(400, 300);
    useRoi_->setChecked(roiView_->useRoi());
    connect(useRoi_, &QCheckBox::toggled, this, [this](bool on) { roiView_->setUseRoi(on); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Apply)->setText(VLLocalizedText("roi_apply"));
    buttons->button(QDialogButtonBox::Cancel)->setText(VLLocalizedText("roi_cancel"));
    // The button box emits neither accepted nor rejected for a button with the apply role, so the
    // button's own clicked signal is used.
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &VLRoiController::apply);
    connect(buttons, &QDialogButtonBox::rejected, this, &VLRoiController::cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(roiView_, 1);
    layout->addWidget(useRoi_);
    layout->addWidget(buttons);
}

void VLRoiController::setTexture(std::shared_ptr<PMTexture> texture) {
    if (!texture)
        return;
    texture_ = std::move(texture);
    roiView_->setImage(pictureOfTexture(*texture_));
    roiView_->setUseRoi(texture_->useRoi());
    // toggled fires only when the check state changes, so the view's flag is set directly above
    // rather than left to this call.
    useRoi_->setChecked(texture_->useRoi());
    const CGRect roi = texture_->roi();
    roiView_->setRoi(QRectF(roi.origin.x, roi.origin.y, roi.size.width, roi.size.height));
}

void VLRoiController::apply() {
    if (texture_) {
        const QRectF r = roiView_->roi();
        // The old values have to be read before writeRegion overwrites them, or undo would restore
        // the new region.
        const bool oldUse = texture_->useRoi();
        const CGRect oldRoi = texture_->roi();
        writeRegion(*texture_, roiView_->useRoi(), CGRectMake(r.x(), r.y(), r.width(), r.height()));
        if (undoManager_) {
            registerRegionRestore(undoManager_, texture_, didChange_, oldUse, oldRoi);
            undoManager_->setActionName(VLLocalizedString("undo_roi"));
        }
        if (didChange_)
            didChange_();
    }
    accept();
}

void VLRoiController::cancel() {
    reject();
}
