/*
 * Turns the document window's editing commands into Qt actions that forward to VLEditorTools,
 * which holds the selected tool. A user's choice of tool travels through the group's signal into
 * the model, and syncToolSelection carries the model's index back to the check marks. The
 * remaining actions go through a wrapper that asks canPerform when triggered, so a command that
 * does not apply at that moment does nothing. Face detection blocks while it searches, then may
 * open an alert that outlasts the call.
 */
#include "VLEditorToolsController.h"

#include "NSException.h"
#include "RVActivityHUDController.h"
#include "RVActivityHUDLayer.h" // the controller's inline accessors need the complete panel type
#include "VLDocument.h"
#include "VLEditorTools.h"
#include "VLModelStrings.h"
#include "YKDebug.h"
#include "YKInterfaceExtensions.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>

namespace {

QString text(const char* key) {
    return QString::fromStdString(VLLocalizedString(key));
}

} // namespace

VLEditorToolsController::VLEditorToolsController(VLEditorTools& tools, VLDocument& document, QWidget* window,
                                                 QObject* parent)
    : QObject(parent), tools_(tools), document_(document), window_(window), toolGroup_(new QActionGroup(this)) {
    // Asks the window system for the keys held at this moment, not the state left by the last
    // event Qt delivered.
    keyboardModifiers = [] { return QGuiApplication::queryKeyboardModifiers(); };
    // A key's position here becomes the index in the action's data and in toolActions_, so
    // reordering the list would make the buttons select other tools: the third key gives index 2.
    static constexpr const char* toolKeys[] = {"tool_select", "tool_insert_point", "tool_bezier",
                                               "tool_circle", "tool_square",       "tool_face"};
    toolGroup_->setExclusive(true);
    for (int index = 0; index < 6; ++index) {
        auto* action = new QAction(text(toolKeys[index]), toolGroup_);
        action->setCheckable(true);
        action->setData(index);
        toolActions_[static_cast<std::size_t>(index)] = action;
    }
    // The group emits this for a user's choice but not for setChecked, so syncToolSelection can
    // move the check mark without writing the index back.
    connect(toolGroup_, &QActionGroup::triggered, this,
            [this](QAction* action) { tools_.setSelectedToolIndex(action->data().toInt()); });

    addFrame_ = makeAction("menu_add_frame", [this] { tools_.addFrame(); });
    detectFace_ = makeAction("menu_detect_face", [this] { detectFace(); });
    reverseImageOrder_ = makeAction("menu_reverse_image_order", [this] { tools_.reverseImageOrder(); });
    // The tags 0 and 1 must agree with those canPerform passes to canCopyCurve, or the check would
    // cover one direction and the copy take the other.
    copyCurvesRight_ = makeAction("menu_copy_curves_right", [this] { copyCurves(0); });
    copyCurvesLeft_ = makeAction("menu_copy_curves_left", [this] { copyCurves(1); });
    recomputeAutoBezier_ = makeAction("menu_recompute_auto_bezier", [this] { tools_.recomputeAutoBezier(); });
    setKeyframe_ = makeAction("menu_set_keyframe", [this] { tools_.setKeyframe(); });
    unsetKeyframe_ = makeAction("menu_unset_keyframe", [this] { tools_.unsetKeyframe(); });
    syncToolSelection();
}

QAction* VLEditorToolsController::makeAction(const char* key, std::function<void()> perform) {
    auto* action = new QAction(text(key), this);
    connect(action, &QAction::triggered, this, [this, action, perform = std::move(perform)] {
        if (canPerform(action))
            perform();
    });
    return action;
}

// Commands are recognised by comparing pointers with the members the constructor filled. An action
// that matches none of them, such as one of the tool group's, counts as performable.
bool VLEditorToolsController::canPerform(const QAction* action) const {
    const bool shift = keyboardModifiers().testFlag(Qt::ShiftModifier);
    if (action == addFrame_)
        return tools_.canAddFrame();
    if (action == detectFace_)
        return tools_.canDetectFace();
    if (action == reverseImageOrder_)
        return tools_.canReverseImageOrder();
    if (action == copyCurvesRight_ || action == copyCurvesLeft_)
        return tools_.canCopyCurve(action == copyCurvesLeft_ ? 1 : 0, shift);
    if (action == recomputeAutoBezier_)
        return tools_.canRecomputeAutoBezier();
    if (action == setKeyframe_)
        return tools_.canSetKeyframe();
    if (action == unsetKeyframe_)
        return tools_.canUnsetKeyframe();
    return true;
}

void VLEditorToolsController::syncToolSelection() {
    const int64_t tool = tools_.selectedToolIndex();
    // With six actions, index 5 checks the last one, while 6 or -1 takes the other branch.
    if (tool >= 0 && tool < static_cast<int64_t>(toolActions_.size())) {
        toolActions_[static_cast<std::size_t>(tool)]->setChecked(true);
    } else if (QAction* checked = toolGroup_->checkedAction()) {
        // An exclusive group keeps one action checked; a tool without an action shows none.
        toolGroup_->setExclusive(false);
        checked->setChecked(false);
        toolGroup_->setExclusive(true);
    }
}

void VLEditorToolsController::copyCurves(int64_t senderTag) {
    tools_.copyCurve(senderTag, keyboardModifiers().testFlag(Qt::ShiftModifier));
}

void VLEditorToolsController::detectFace() {
    // The search runs on this thread: the display is put up and painted before it starts.
    std::unique_ptr<RVActivityHUDController> progress;
    if (window_) {
        progress = std::make_unique<RVActivityHUDController>(window_);
        progress->setTitle(VLLocalizedString("detect_face_progress"));
        progress->setIndeterminate(true);
        progress->presentAnimated(false);
        // Painted only: a key or click handled here could close the window under the search.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // Keeps its default-constructed value if the search throws, so after logging, a failure passes
    // through the same alert test as a finished search.
    VLFaceDetectionResult result;
    try {
        result = tools_.detectFace();
    } catch (const NSException& e) {
        YKLogError("Face detection failed: {}", e.reason());
    }
    if (progress)
        progress->dismissAnimated(false);
    if (result.alertTitleKey().empty())
        return;
    auto* alert = new QMessageBox(QMessageBox::Information, QString::fromStdString(result.alertTitle()),
                                  QString::fromStdString(result.alertMessage()), QMessageBox::Ok, window_);
    alert->button(QMessageBox::Ok)->setText(QString::fromStdString(result.alertButton()));
    // open() returns at once, so the box lives on the heap and deletes itself when closed;
    // faceAlert_, a QPointer, then becomes null.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    yk_prepareAlert(*alert);
    faceAlert_ = alert;
    alert->open();
}
