// The curve clipboard: its archive form, the paste into a target and the Edit menu's curve commands.
#include "VLCurveClipboard.h"

#include "NSArray.h"
#include "NSCoder.h"
#include "NSException.h"
#include "NSKeyedArchiver.h"
#include "NSKeyedUnarchiver.h"
#include "NSUndoManager.h"
#include "VLCurve.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLUndoGroup.h"
#include "VLUndoRegistrationPause.h"
#include "YKDebug.h"

#include <unordered_set>

// The root is an array even for a single curve, because VLCurvesFromPasteboardData refuses any
// other root.
std::vector<uint8_t> VLCurvesPasteboardData(const std::vector<std::shared_ptr<VLCurve>>& curves) {
    return NSKeyedArchiver::archivedDataWithRootObject(NSArray::make({curves.begin(), curves.end()}));
}

std::vector<std::shared_ptr<VLCurve>> VLCurvesFromPasteboardData(const std::vector<uint8_t>& bytes) {
    // The checks below rely on raise throwing: the lines after a refusal dereference `array` and
    // `curve` without testing them again.
    auto refuse = [](const std::string& why) {
        NSException::raise(NSInvalidUnarchiveOperationException, "The clipboard holds no curves: " + why);
    };
    // Checked before unarchiving, so an oversized archive is never decoded; data of exactly the
    // maximum size still passes.
    if (bytes.size() > VLCurvesPasteboardMaxBytes)
        refuse("its data is too large");
    const auto array = std::dynamic_pointer_cast<NSArray>(NSKeyedUnarchiver::unarchiveObjectWithData(bytes));
    if (!array)
        refuse("its data is not a list");
    std::vector<std::shared_ptr<VLCurve>> curves;
    // The target must not hold one curve at two places.
    std::unordered_set<const VLCurve*> seen;
    for (const auto& object : array->objects()) {
        auto curve = std::dynamic_pointer_cast<VLCurve>(object);
        if (!curve)
            refuse("an element of its list is not a curve");
        // Identity is compared, not content: two separate curves with equal points both pass,
        // while two references to one archived object are refused. The pointer is read here
        // because `curve` is moved from just below.
        if (!seen.insert(curve.get()).second)
            refuse("its list names one curve twice");
        curves.push_back(std::move(curve));
    }
    return curves;
}

// Works in four steps inside one undo group: add all curves, prepare each one, remove those that
// failed, then repair the selection. The two counts in the result add up to the number of curves
// passed in.
VLCurvesPasteResult VLPasteCurves(VLMorphTarget& target, const std::vector<std::shared_ptr<VLCurve>>& curves,
                                  const float offset[2], const std::string& actionName) {
    VLCurvesPasteResult result;
    VLUndoGroup group(target.undoManager());
    // Added first, so that the points are written through the target's stacks at its editing time (a curve
    // outside a target sees the time 0).
    target.addCurves(curves);
    std::vector<std::shared_ptr<VLCurve>> failed;
    {
        // The preparation belongs to the addition: undoing the paste removes the curves as they are now.
        VLUndoRegistrationPause off(target.undoManager());
        for (const auto& curve : curves) {
            // Caught per curve, so one that raises does not stop the rest from being placed. Only
            // NSException is handled here; any other exception leaves the function.
            try {
                curve->updateToStackCount(target.stackCount());
                curve->anchorPoints();
                curve->translateFromAnchoredBy(offset, 0, true);
            } catch (const NSException& e) {
                YKLogWarning("A pasted curve could not be placed and is left out: {}", e.reason());
                failed.push_back(curve);
            }
        }
    }
    // Removal waits until the registration pause has ended, so that undo records it alongside the
    // addition. Inside the pause, undo would know of the addition but not of the removal.
    for (const auto& curve : failed)
        target.removeCurve(curve.get());
    if (!failed.empty()) {
        // Removing clears the selection; the pasted curves that stayed are the selection, as after any paste.
        std::set<uint64_t> kept;
        // Indexes are looked up afresh, since the removals may have shifted them. If three curves
        // were pasted at 3, 4 and 5 and the one at 4 was dropped, the set becomes 3 and 4.
        for (uint64_t i = 0; i < target.curveCount(); ++i)
            for (const auto& curve : curves)
                if (target.curveAtIndex(static_cast<int64_t>(i)) == curve)
                    kept.insert(i);
        target.selectCurvesWithIndexes(kept, false);
    }
    result.pasted = curves.size() - failed.size();
    result.dropped = failed.size();
    group.setActionName(actionName);
    return result;
}

// ---- Edit menu commands ----------------------------------------------------------------------------------------

void VLCurveClipboard::copy(VLMorphTarget* target, VLCurvesPasteboard& pasteboard) {
    // Returning here leaves both the clipboard and the running cascade as they were.
    if (!target || target->selectedCurves().empty())
        return;
    pasteboard.setCurvesData(VLCurvesPasteboardData(target->selectedCurves()));
    // Read back after the write: whatever the clipboard counts for our own write is already in it.
    changeCount_ = pasteboard.changeCount();
    // The originals still lie at offset 0, so the first paste goes one step away from them.
    cascadeNumber_ = 1;
    copyTarget_ = target->weak_from_this();
}

// The copy must come first, because it reads the selection that deleteCurves removes. deleteCurves
// names its own inner group; the cut's name is set afterwards on the outer one.
void VLCurveClipboard::cut(VLMorphTarget* target, VLCurvesPasteboard& pasteboard) {
    if (!target)
        return;
    VLUndoGroup group(target->undoManager());
    copy(target, pasteboard);
    deleteCurves(target);
    group.setActionName(VLLocalizedString("undo_cut_curve"));
}

void VLCurveClipboard::deleteCurves(VLMorphTarget* target) {
    if (!target)
        return;
    VLUndoGroup group(target->undoManager());
    target->removeSelectedCurves();
    group.setActionName(VLLocalizedString("undo_delete_curve"));
}

void VLCurveClipboard::selectAll(VLMorphTarget* target) {
    if (target)
        target->selectAllCurves();
}

VLCurvesPasteResult VLCurveClipboard::paste(VLMorphTarget* target, VLCurvesPasteboard& pasteboard) {
    if (!target)
        return {};
    const auto data = pasteboard.curvesData();
    if (!data)
        return {};
    const int64_t count = pasteboard.changeCount();
    // Decoded before any member changes, so a refused archive leaves the target, the cascade
    // number and the remembered change count untouched.
    const auto curves = VLCurvesFromPasteboardData(*data);
    const auto copied = copyTarget_.lock();
    // A target that no longer exists locks to null, which differs from `target` and so restarts
    // the cascade too.
    if (count != changeCount_ || copied.get() != target) {
        changeCount_ = count;
        cascadeNumber_ = 0;
        copyTarget_ = target->weak_from_this();
    }
    // After a copy here, successive pastes shift by (0.05, -0.05), then (0.10, -0.10); after a
    // restart the first shift is (0, 0). Lower means a smaller y.
    const float offset[2] = {0.05f * static_cast<float>(cascadeNumber_), -0.05f * static_cast<float>(cascadeNumber_)};
    const auto result = VLPasteCurves(*target, curves, offset, VLLocalizedString("undo_paste_curve"));
    // Advanced only once the paste has returned, but even if every curve was dropped.
    ++cascadeNumber_;
    return result;
}

bool VLCurveClipboard::validate(Command command, const VLMorphTarget* target,
                                const VLCurvesPasteboard& pasteboard) const {
    switch (command) {
    case Command::copy:
    case Command::cut:
    case Command::deleteCurves:
        return target && !target->selectedCurves().empty();
    case Command::selectAll:
        return target && target->curveCount() > 0;
    // Depends on the pasteboard alone; without a target, paste itself does nothing.
    case Command::paste:
        return pasteboard.hasCurves();
    }
    return false;
}
