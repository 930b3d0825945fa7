// The inspector's colour wells: the document's background colour and the application's two curve colours.
#include "VLPanesController.h"

#include "NSColor.h"
#include "NSNotificationCenter.h"
#include "VLApplicationController.h"
#include "VLDocument.h"
#include "VLInterfaceText.h"
#include "VLModelStrings.h"
#include "VLUndoGroup.h"
#include "YKColorWell.h"

#include <QFormLayout>
#include <QLabel>

namespace {

YKColorWell* colorWell(QWidget* pane, const char* name, const char* titleKey) {
    auto* well = new YKColorWell(pane);
    well->setObjectName(name);
    well->setDialogTitle(VLLocalizedText(titleKey));
    return well;
}

} // namespace

void VLPanesController::addColorWells(QFormLayout& form, QWidget* pane) {
    auto* background = colorWell(pane, "backgroundColor", "inspector_background_color");
    form.addRow(VLLocalizedText("inspector_background_color"), background);
    bind(
        background, "color",
        [this] {
            const std::shared_ptr<NSColor> color = document_ ? document_->backgroundColor() : nullptr;
            return color ? QVariant(YKQColorFromNSColor(*color)) : QVariant(QColor(Qt::black));
        },
        [this](const QVariant& value) {
            if (!document_)
                return;
            VLUndoGroup group(document_->undoManager());
            group.setActionName(VLLocalizedString("undo_background_color"));
            document_->setBackgroundColor(YKNSColorFromQColor(value.value<QColor>()));
        });

    // The curve colours belong to the application: every window shows and sets the same two, and a change is
    // no edit of this document (nothing to undo).
    form.addRow(new QLabel(VLLocalizedText("inspector_curve_colors"), pane));
    auto* selected = colorWell(pane, "selectedCurveColor", "preferences_curve_color");
    auto* normal = colorWell(pane, "normalCurveColor", "preferences_curve_color");
    form.addRow(VLLocalizedText("preferences_selected_curve_color"), selected);
    form.addRow(VLLocalizedText("preferences_normal_curve_color"), normal);
    VLApplicationController& application = VLApplicationController::sharedController();
    bind(
        selected, "color", [&application] { return QVariant(YKQColorFromNSColor(*application.selectedCurveColor())); },
        [&application](const QVariant& value) {
            application.setSelectedCurveColor(YKNSColorFromQColor(value.value<QColor>()));
        });
    bind(
        normal, "color", [&application] { return QVariant(YKQColorFromNSColor(*application.normalCurveColor())); },
        [&application](const QVariant& value) {
            application.setNormalCurveColor(YKNSColorFromQColor(value.value<QColor>()));
        });
    // Set elsewhere too (preferences, another window's inspector): show what the application holds.
    curveColorsObservation_ = NSNotificationCenter::defaultCenter().addObserverForName(
        VLDrawingContentDidChange, nullptr, [this](const NSNotification&) { scheduleRefresh(); });
}
