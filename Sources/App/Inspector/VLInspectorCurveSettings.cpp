// The selected curve's settings that the curve stores without recording them for undo (its own colour, its matte
// switch): the inspector, where the user sets them, makes each change one undo step.
#include "VLPanesController.h"

#include "NSColor.h"
#include "NSUndoManager.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLInterfaceText.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLUndoGroup.h"
#include "YKColorWell.h"

#include <QCheckBox>
#include <QFormLayout>

namespace {

using CurveSetting = std::function<void(VLCurve&)>;

// Undoing the step applies `revert` and records `apply` for redo, and so on.
void applyUndoably(const std::shared_ptr<VLCurve>& curve, NSUndoManager* undo, CurveSetting apply,
                   CurveSetting revert) {
    // Each run registers the opposite change. Switching a setting on registers "off"; undoing that
    // sets it off and registers "on" for redo. Without an undo manager the change is made but not
    // recorded. The callback holds the curve by `shared_ptr`, so the curve lives as long as the
    // step does.
    apply(*curve);
    if (undo)
        undo->registerUndoWithTarget(curve.get(),
                                     [curve, undo, apply, revert] { applyUndoably(curve, undo, revert, apply); });
}

} // namespace

// Runs `apply` on the selected curve as one named undo step, with `revert` to take it back.
// Nothing happens unless exactly one curve is selected. The group is opened before
// `applyUndoably`, so that the registration falls inside it.
void VLPanesController::editSelectedCurve(const char* actionKey, std::function<void(VLCurve&)> apply,
                                          std::function<void(VLCurve&)> revert) {
    VLMorphTarget* target = selectedTarget();
    const auto curves = target ? target->selectedCurves() : std::vector<std::shared_ptr<VLCurve>>{};
    if (curves.size() != 1 || !document_)
        return;
    VLUndoGroup group(document_->undoManager());
    group.setActionName(VLLocalizedString(actionKey));
    applyUndoably(curves.front(), document_->undoManager(), std::move(apply), std::move(revert));
}

void VLPanesController::bindCurveSwitch(QCheckBox* box, const char* actionKey, std::function<bool(const VLCurve&)> get,
                                        std::function<void(VLCurve&, bool)> set) {
    // With no selected curve the box reads as unchecked.
    bind(
        box, "checked", [this, get] { return QVariant(selectedCurve() && get(*selectedCurve())); },
        [this, actionKey, get, set](const QVariant& value) {
            const VLCurve* curve = selectedCurve();
            if (!curve)
                return;
            // The old value is read before the edit and captured by value, because undo may run
            // long after the box has changed again.
            const bool on = value.toBool(), old = get(*curve);
            // Both functions work on the curve they are given, not on `selectedCurve()`, so undo
            // reaches the curve that was edited even if another is selected by then.
            editSelectedCurve(
                actionKey, [set, on](VLCurve& edited) { set(edited, on); },
                [set, old](VLCurve& edited) { set(edited, old); });
        });
}

void VLPanesController::addCurveColor(QFormLayout& form, QWidget* pane) {
    auto* usesColor = new QCheckBox(VLLocalizedText("inspector_curve_uses_color"), pane);
    usesColor->setObjectName("curveUsesColor");
    auto* well = new YKColorWell(pane);
    well->setObjectName("curveColor");
    well->setDialogTitle(VLLocalizedText("inspector_curve_color"));
    form.addRow(usesColor, well);

    bindCurveSwitch(usesColor, "undo_curve_color", &VLCurve::usesColor,
                    [](VLCurve& curve, bool uses) { curve.setUsesColor(uses); });
    // A curve without a colour of its own gives its landmarks white.
    bind(
        well, "color",
        [this] {
            const VLCurve* curve = selectedCurve();
            // White is only shown here; it is not stored in the curve.
            return QVariant(curve && curve->color() ? YKQColorFromNSColor(*curve->color()) : QColor(Qt::white));
        },
        [this](const QVariant& value) {
            const VLCurve* curve = selectedCurve();
            if (!curve)
                return;
            // `old` is null for a curve without a colour, and undo hands that null back to
            // `setColor` rather than the white the well showed.
            const std::shared_ptr<NSColor> chosen = YKNSColorFromQColor(value.value<QColor>()), old = curve->color();
            editSelectedCurve(
                "undo_curve_color", [chosen](VLCurve& edited) { edited.setColor(chosen); },
                [old](VLCurve& edited) { edited.setColor(old); });
        });
}
