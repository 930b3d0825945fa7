// Names for assistive technologies: a screen reader announces the window's regions and the drawing tools by
// what they are, instead of "unknown" for views that draw themselves.
#include "VLDocumentWindowController.h"

#include "VLEditorPaneContainer.h"
#include "VLEditorToolsController.h"
#include "VLInterfaceText.h"
#include "VLOpenGLEditorView.h"
#include "VLTimeline.h"
#include "YKStackedView.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>

#include <iterator>

void VLDocumentWindowController::nameViewsForAccessibility() {
    static constexpr const char* editorKeys[] = {"accessible_left_editor", "accessible_middle_editor",
                                                 "accessible_right_editor"};
    for (size_t index = 0; index < editorContainers_.size() && index < std::size(editorKeys); ++index) {
        VLEditorPaneContainer* pane = editorContainers_[index];
        const QString name = VLLocalizedText(editorKeys[index]);
        pane->setAccessibleName(name);
        pane->editorView()->setAccessibleName(name);
        pane->editorView()->setAccessibleDescription(VLLocalizedText("accessible_editor_description"));
        pane->channelPopUp()->setAccessibleName(VLLocalizedText("accessible_editor_channel", name));
        pane->zoomCombo()->setAccessibleName(VLLocalizedText("accessible_editor_zoom", name));
        // The keyboard reaches the zoom as the field inside its pop-up, which a screen reader reads by itself.
        if (QLineEdit* field = pane->zoomCombo()->lineEdit())
            field->setAccessibleName(VLLocalizedText("accessible_editor_zoom", name));
    }

    const QString timelineName = VLLocalizedText("accessible_timeline");
    if (timelineView_)
        timelineView_->setAccessibleName(timelineName);
    if (timeline_)
        timeline_->setAccessibleName(timelineName);

    inspectorScroller_->setAccessibleName(VLLocalizedText("accessible_inspector"));
    // The inspector's lists, which the keyboard reaches: read by what they list rather than as "list".
    const struct {
        const char* objectName;
        const char* key;
    } lists[] = {{"targetsList", "accessible_targets_list"},
                 {"imageTV", "accessible_images_table"},
                 {"layersList", "accessible_layers_list"}};
    for (const auto& list : lists)
        if (auto* view = window()->findChild<QAbstractItemView*>(QString::fromLatin1(list.objectName)))
            view->setAccessibleName(VLLocalizedText(list.key));
    for (size_t index = 0; index < inspectorStackView_->viewCount(); ++index) {
        const YKStackedItem& item = inspectorStackView_->itemAtIndex(index);
        const QString label = QString::fromStdString(item.labelView()->label());
        if (item.contentView())
            item.contentView()->setAccessibleName(label);
        item.labelView()->setAccessibleName(label);
        item.labelView()->setAccessibleDescription(VLLocalizedText("accessible_inspector_section"));
    }

    // The tools are one group of checkable buttons, the document's tool checked.
    if (auto* tools = window()->findChild<QToolBar*>(QStringLiteral("tools"))) {
        tools->setAccessibleName(VLLocalizedText("toolbar_tools"));
        // Qt's button for the tools that do not fit, hidden while they all do.
        for (QToolButton* button : tools->findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
            button->setAccessibleName(VLLocalizedText("accessible_more_tools"));
        for (QAction* tool : toolsController_->toolGroup()->actions()) {
            if (auto* button = qobject_cast<QToolButton*>(tools->widgetForAction(tool))) {
                button->setAccessibleName(tool->text());
                button->setAccessibleDescription(VLLocalizedText("accessible_tool_description"));
            }
        }
    }
}
