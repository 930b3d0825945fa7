#pragma once
#include "NSNotificationCenter.h"

#include <QObject>
#include <QPointer>

#include <string>
#include <utility>
#include <vector>

class QWidget;
class VLDocument;
class YKChannel;
class YKChannelEditorController;
class YKChannelView;

/// The channel editor panel of one document window, for the keys of the document's selected transition: a double
/// click on a key in a curve view of that transition (the blend and motion editor's, the inspector's), or Edit
/// Key… in the key's menu, opens it with that channel chosen and those keys selected. There the keys' value (a
/// number, or an expression of t) and the channel's interpolation are typed, each change one named undo step of the
/// document. The outline lists the transition's blend channel and the motion channel of each of its target's
/// layers, by the layer's name. The panel belongs to the window (it stays above it and goes with it), follows the
/// selected transition and lists nothing while there is none.
class VLTransitionKeyEditor : public QObject {
    Q_OBJECT
public:
    /// `document` must outlive this object or be let go first (`documentWillClose`).
    VLTransitionKeyEditor(VLDocument& document, QWidget* window, QObject* parent = nullptr);
    ~VLTransitionKeyEditor() override;

    /// Opens the panel on the channel `view` shows and the keys selected there.
    void editKeysOf(const YKChannelView& view);
    /// The window closes: the panel lists nothing and hides, and the document is no longer followed.
    void documentWillClose();

    YKChannelEditorController& channelEditor() const { return *editor_; }

private:
    /// Lists the selected transition's channels, unless the panel lists exactly these already.
    void follow();

    VLDocument* document_;
    QPointer<QWidget> window_;
    YKChannelEditorController* editor_; // a child of this object
    std::vector<NSNotificationObserverToken> observations_;
    std::vector<std::pair<std::string, const YKChannel*>> listed_; // what the outline lists, by row
};
