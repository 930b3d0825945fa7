#pragma once
#include <QObject>
#include <QPointer>

#include <array>
#include <functional>

class QAction;
class QActionGroup;
class QMessageBox;
class QWidget;
class VLDocument;
class VLEditorTools;

/// The editor tools of one document window as Qt actions, for the window's tool buttons and the menus: the six
/// tools as an exclusive group (the document's tool checked), and the actions on the selected target's curves
/// and keyframes: Add Frame, Detect Face (with a progress display while it searches, and an alert about what it
/// found), Reverse Image Order, Copy Curves in either direction between the two main editors (Shift held: all
/// curves), Recompute Automatic Handles, Set and Unset Keyframe. The actions only call the model's tools; the
/// window owns the controller.
class VLEditorToolsController : public QObject {
    Q_OBJECT
public:
    /// The tools and the document outlive the controller; `window` carries the progress display and the alerts.
    VLEditorToolsController(VLEditorTools& tools, VLDocument& document, QWidget* window, QObject* parent = nullptr);

    QActionGroup* toolGroup() const { return toolGroup_; }
    /// Tool 0 select, 1 insert point, 2 Bézier curve, 3 circle, 4 square, 5 face.
    QAction* toolAction(int index) const { return toolActions_.at(static_cast<std::size_t>(index)); }
    /// Checks the action of the document's tool (nothing checked for an index without one).
    void syncToolSelection();

    QAction* addFrameAction() const { return addFrame_; }
    QAction* detectFaceAction() const { return detectFace_; }
    QAction* reverseImageOrderAction() const { return reverseImageOrder_; }
    /// From the left editor's image to the middle one's, and back.
    QAction* copyCurvesRightAction() const { return copyCurvesRight_; }
    QAction* copyCurvesLeftAction() const { return copyCurvesLeft_; }
    QAction* recomputeAutoBezierAction() const { return recomputeAutoBezier_; }
    QAction* setKeyframeAction() const { return setKeyframe_; }
    QAction* unsetKeyframeAction() const { return unsetKeyframe_; }
    /// Whether `action` (one of those above) would change anything now, with the modifier keys held now: the
    /// menus show it disabled otherwise, and triggered then it does nothing.
    bool canPerform(const QAction* action) const;

    /// The modifier keys an action reads when it runs; the keyboard's state by default (tests set their own).
    std::function<Qt::KeyboardModifiers()> keyboardModifiers;
    /// The alert of the last face detection that had something to tell; nullptr when none is showing.
    QMessageBox* faceDetectionAlert() const { return faceAlert_; }

private:
    /// An action titled by `key` that runs `perform` when triggered while `canPerform` allows it.
    QAction* makeAction(const char* key, std::function<void()> perform);
    void detectFace();
    void copyCurves(int64_t senderTag);

    VLEditorTools& tools_;
    VLDocument& document_;
    QPointer<QWidget> window_;
    QActionGroup* toolGroup_;
    std::array<QAction*, 6> toolActions_{};
    QAction* addFrame_ = nullptr;
    QAction* detectFace_ = nullptr;
    QAction* reverseImageOrder_ = nullptr;
    QAction* copyCurvesRight_ = nullptr;
    QAction* copyCurvesLeft_ = nullptr;
    QAction* recomputeAutoBezier_ = nullptr;
    QAction* setKeyframe_ = nullptr;
    QAction* unsetKeyframe_ = nullptr;
    QPointer<QMessageBox> faceAlert_;
};
