#pragma once
#include "NSNotificationCenter.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QButtonGroup;
class QComboBox;
class QWidget;
class VLDocument;
class VLMorphTransition;
class YKChannelView;

/// The inspector's blend of the selected transition: a curve view of the transition's blend channel with its
/// motion channels drawn thin behind it (`channelView`), the Select, Add and Hand tools of that view (`tools`)
/// and its snap pop-up (`snap`). Keys are dragged, added and removed in the view as in the blend and motion
/// editor, each gesture one undo step of the document. The views follow the document's selected transition;
/// without one the curve view is empty and takes no edits.
class VLInspectorBlendViews : public QObject {
    Q_OBJECT
public:
    /// Makes the three views as children of `viewParent`, which places them and owns them.
    explicit VLInspectorBlendViews(QWidget* viewParent, QObject* parent = nullptr);
    ~VLInspectorBlendViews() override;

    /// The document whose selected transition is shown (not owned; nullptr for none).
    void setDocument(VLDocument* document);

    /// The views, nullptr once their parent deleted them.
    YKChannelView* channelView() const;
    QWidget* tools() const;
    QButtonGroup* toolButtons() const;
    QComboBox* snap() const;

    /// Shows the selected transition's channels (normally done after each change of the document).
    void update();

private:
    std::shared_ptr<VLMorphTransition> selectedTransition() const;

    VLDocument* document_ = nullptr;
    QPointer<YKChannelView> channelView_;
    QPointer<QWidget> tools_;
    QPointer<QComboBox> snap_;
    std::vector<NSNotificationObserverToken> observations_;
};
