#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NSObject;
class VLCurve;
class VLMorphTarget;

/// The clipboard format of copied curves: a keyed archive whose root is an array of curves.
inline constexpr const char* VLCurvesPboardType = "Velora Curves Format";

/// The largest curve clipboard read; a copy of every curve of a big document stays far below it.
inline constexpr std::size_t VLCurvesPasteboardMaxBytes = 64u << 20;

/// The archive of `curves` (in the given order) as the clipboard carries it.
std::vector<uint8_t> VLCurvesPasteboardData(const std::vector<std::shared_ptr<VLCurve>>& curves);

/// The curves of a clipboard archive, fresh objects every call. The bytes come from another program as much as
/// from ours, so nothing in them is trusted: data larger than VLCurvesPasteboardMaxBytes, an archive that does
/// not read, a root that is no array, an element that is no curve or a curve named twice raise
/// NSInvalidUnarchiveOperationException with a reason a user can be shown. An empty array gives no curves.
std::vector<std::shared_ptr<VLCurve>> VLCurvesFromPasteboardData(const std::vector<uint8_t>& bytes);

/// What a paste into a target did.
struct VLCurvesPasteResult {
    /// Curves now in the target.
    std::size_t pasted = 0;
    /// Curves that could not be fitted to the target (their points did not agree with their own saved copy, say)
    /// and were taken out again.
    std::size_t dropped = 0;
};

/// Adds `curves` to `target` (selected) shifted by `offset` in image coordinates on every stack at the editing
/// time, as one undo step named `actionName`. Each curve is first brought to the target's stack count. A curve
/// whose preparation fails is removed again in the same step, so the target never keeps a half-prepared curve
/// and undo takes back exactly what stayed.
VLCurvesPasteResult VLPasteCurves(VLMorphTarget& target, const std::vector<std::shared_ptr<VLCurve>>& curves,
                                  const float offset[2], const std::string& actionName);

/// The system clipboard as the curve commands see it (the user interface implements it over its clipboard).
class VLCurvesPasteboard {
public:
    virtual ~VLCurvesPasteboard() = default;
    /// A number that changes whenever anyone puts something on the clipboard.
    virtual int64_t changeCount() const = 0;
    /// Whether the clipboard offers VLCurvesPboardType.
    virtual bool hasCurves() const = 0;
    /// The bytes of that type; nullopt when it is not offered.
    virtual std::optional<std::vector<uint8_t>> curvesData() const = 0;
    /// Replaces the clipboard's content by these bytes as VLCurvesPboardType alone.
    virtual void setCurvesData(const std::vector<uint8_t>& bytes) = 0;
};

/// The Edit menu's commands on the curves of a target, with the cascade of repeated pastes: each paste of one
/// copy lands 0.05 further right and lower than the one before, starting one step away after a copy here and
/// at the copied place after the clipboard changed elsewhere or another target was selected. One per editor pane;
/// each keeps its own cascade.
class VLCurveClipboard {
public:
    enum class Command { copy, cut, paste, deleteCurves, selectAll };

    /// Puts the target's selected curves on the pasteboard; nothing without a selected curve.
    void copy(VLMorphTarget* target, VLCurvesPasteboard& pasteboard);
    /// Copy, then delete, named "undo_cut_curve".
    void cut(VLMorphTarget* target, VLCurvesPasteboard& pasteboard);
    /// Removes the selected curves, one step named "undo_delete_curve".
    void deleteCurves(VLMorphTarget* target);
    void selectAll(VLMorphTarget* target);
    /// Pastes the pasteboard's curves into `target` (one step named "undo_paste_curve"). Nothing when the
    /// pasteboard offers no curves. Raises NSInvalidUnarchiveOperationException, having changed nothing, when its
    /// data is not a curve archive (VLCurvesFromPasteboardData).
    VLCurvesPasteResult paste(VLMorphTarget* target, VLCurvesPasteboard& pasteboard);
    /// Whether the Edit menu enables the command.
    bool validate(Command command, const VLMorphTarget* target, const VLCurvesPasteboard& pasteboard) const;

    /// The number of the next paste of the cascade (0 lands in place).
    int32_t pasteCascadeNumber() const { return cascadeNumber_; }
    /// The pasteboard's change count after the last copy here, or after a paste that restarted the cascade.
    int64_t pasteboardChangeCount() const { return changeCount_; }

private:
    int64_t changeCount_ = -1;
    int32_t cascadeNumber_ = 0;
    /// Weak: a target removed from its document ends the cascade instead of staying alive for it.
    std::weak_ptr<NSObject> copyTarget_;
};
