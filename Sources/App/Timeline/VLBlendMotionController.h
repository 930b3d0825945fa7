#pragma once
#include "NSNotificationCenter.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QComboBox;
class QButtonGroup;
class QListWidget;
class QWidget;
class VLDocument;
class VLMorphTransition;
class YKChannel;
class YKChannelView;

/// The blend and motion editor: a tool window with a curve view of one channel of the transition selected in a
/// document: its blend channel (mode 0) or the motion channel of the one layer chosen in its layer list (mode 1),
/// the transition's other channels drawn thin behind it when `showsAll`. Time runs over the transition from 0 to
/// 1; dragged keys stay within it. A presets pop-up replaces the keys by a template curve, a snap pop-up snaps
/// dragged keys. The window belongs to the document's window (`setNextResponder`): it stays above it, and the
/// keys of that window's own commands (the transport: Space plays) work in it too; keys neither handles go on to
/// the document's window.
class VLBlendMotionController : public QObject {
    Q_OBJECT
public:
    explicit VLBlendMotionController(QObject* parent = nullptr);
    ~VLBlendMotionController() override;

    /// The document whose selected transition the editor follows (not owned; null for none). Its selection and
    /// changes update the view; without a selected transition the view keeps what it shows.
    void setDocument(VLDocument* document);
    /// The window, made and configured on first use.
    QWidget* window();
    /// Shows the window with the curve view focused.
    void showWindow();
    /// Shows the window, or hides it when shown (View > Blend and Motion Editor).
    void toggleCurves();
    /// Whether the window is made and on screen.
    bool isWindowVisible() const;

    int64_t mode() const { return mode_; }
    /// 0 blend, 1 motion; an equal value does nothing. Motion with no layer chosen chooses the target's first.
    void setMode(int64_t mode);
    bool isMotionMode() const { return mode_ == 1; }
    const std::set<uint64_t>& selectedLayerIndexes() const { return selectedLayerIndexes_; }
    void setSelectedLayerIndexes(std::set<uint64_t> indexes);
    bool showsAll() const { return showsAll_; }
    void setShowsAll(bool shows);

    /// "Presets" then the template names, as the presets pop-up lists them.
    static std::vector<std::string> localizedTemplateNames();
    /// Entry i of the presets pop-up (i >= 1) replaces the edited channel's keys by template i - 1; entry 0,
    /// the title, applies nothing.
    void setTemplate(int entry);
    /// Shows the selected transition's channels as the mode asks.
    void updateChannelView();

    /// Where keys the window does not handle go (the document's window). Set before the window is first made, it
    /// is also the window's owner: the editor then stays above it and goes with it.
    void setNextResponder(QWidget* responder) { nextResponder_ = responder; }
    QWidget* nextResponder() const { return nextResponder_; }

    YKChannelView* channelView() const { return channelView_; }
    QComboBox* presetsPU() const { return presetsPU_; }
    QComboBox* snapPU() const { return snapPU_; }
    QButtonGroup* mouseTools() const { return mouseTools_; }
    /// The selected target's layers, one chosen at a time; the row selected there is `selectedLayerIndexes`.
    /// Enabled in motion mode.
    QListWidget* layerList() const { return layerList_; }
    QComboBox* modePU() const { return modePU_; }

signals:
    /// The user asked to type the values of the keys selected in the curve view (a double click on a key).
    void editKeysRequested();

private:
    void windowDidLoad();
    /// Lists the selected target's layers, keeping the selection where the layers stay.
    void updateLayerList();
    /// The document window's own keyboard commands answer in this window too.
    void shareResponderActions();
    std::shared_ptr<VLMorphTransition> selectedTransition() const;
    /// Shows `primary` over `secondaries` unless the view shows exactly these already.
    void showChannels(std::shared_ptr<YKChannel> primary, std::vector<std::shared_ptr<YKChannel>> secondaries);

    VLDocument* document_ = nullptr;
    int64_t mode_ = 0;
    std::set<uint64_t> selectedLayerIndexes_;
    bool showsAll_ = true;
    QPointer<QWidget> window_;
    YKChannelView* channelView_ = nullptr;
    QComboBox* presetsPU_ = nullptr;
    QComboBox* snapPU_ = nullptr;
    QButtonGroup* mouseTools_ = nullptr;
    QListWidget* layerList_ = nullptr;
    QComboBox* modePU_ = nullptr;
    QPointer<QWidget> nextResponder_;
    std::vector<NSNotificationObserverToken> selectionObservations_;
};
