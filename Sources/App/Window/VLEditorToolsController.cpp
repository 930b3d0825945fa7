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
    keyboardModifiers = [] { return QGuiApplication::queryKeyboardModifiers(); };
    static constexpr const char* toolKeys[] = {"tool_select", "tool_insert_point", "tool_bezier",
                                               "tool_circle", "tool_square",       "tool_face"};
    toolGroup_->setExclusive(true);
    for (int index = 0; index < 6; ++index) {
        auto* action = new QAction(text(toolKeys[index]), toolGroup_);
        action->setCheckable(true);
        action->setData(index);
        toolActions_[static_cast<std::size_t>(index)] = action;
    }
    connect(toolGroup_, &QActionGroup::triggered, this,
            [this](QAction* action) { tools_.setSelectedToolIndex(action->data().toInt()); });

    addFrame_ = makeAction("menu_add_frame", nullptr);
    connect(addFrame_, &QAction::triggered, this, [this] { tools_.addFrame(); });
    detectFace_ = makeAction("menu_detect_face", &VLEditorToolsController::detectFace);
    reverseImageOrder_ = makeAction("menu_reverse_image_order", nullptr);
    connect(reverseImageOrder_, &QAction::triggered, this, [this] { tools_.reverseImageOrder(); });
    copyCurvesRight_ = makeAction("menu_copy_curves_right", nullptr);
    connect(copyCurvesRight_, &QAction::triggered, this, [this] { copyCurves(0); });
    copyCurvesLeft_ = makeAction("menu_copy_curves_left", nullptr);
    connect(copyCurvesLeft_, &QAction::triggered, this, [this] { copyCurves(1); });
    recomputeAutoBezier_ = makeAction("menu_recompute_auto_bezier", nullptr);
    connect(recomputeAutoBezier_, &QAction::triggered, this, [this] { tools_.recomputeAutoBezier(); });
    setKeyframe_ = makeAction("menu_set_keyframe", nullptr);
    connect(setKeyframe_, &QAction::triggered, this, [this] { tools_.setKeyframe(); });
    unsetKeyframe_ = makeAction("menu_unset_keyframe", nullptr);
    connect(unsetKeyframe_, &QAction::triggered, this, [this] { tools_.unsetKeyframe(); });
    syncToolSelection();
}

QAction* VLEditorToolsController::makeAction(const char* key, void (VLEditorToolsController::*slot)()) {
    auto* action = new QAction(text(key), this);
    if (slot)
        connect(action, &QAction::triggered, this, slot);
    return action;
}

void VLEditorToolsController::syncToolSelection() {
    const int64_t tool = tools_.selectedToolIndex();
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
        QCoreApplication::processEvents();
    }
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
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    yk_prepareAlert(*alert);
    faceAlert_ = alert;
    alert->open();
}
