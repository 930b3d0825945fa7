#pragma once
#include "VLBackgroundView.h"
#include "VLEditorTools.h"

#include <QComboBox>

#include <cstdint>
#include <string>
#include <vector>

class QScrollBar;
class VLDocument;
class VLOpenGLEditorView;

/// The channel pop-up above an editor pane: its tag is the pane's id, its items the selected target's channel
/// names (images, a separator, the warp, the preview).
class VLChannelPopUpButton : public QComboBox, public VLChannelPopUp {
    Q_OBJECT
public:
    explicit VLChannelPopUpButton(int32_t tag, QWidget* parent = nullptr);

    int32_t tag() const override { return tag_; }
    void setItemTitles(const std::vector<std::string>& titles) override;
    int64_t numberOfItems() const override { return count(); }
    void selectItemAtIndex(int64_t index) override { setCurrentIndex(int(index)); }
    int64_t indexOfSelectedItem() const override { return currentIndex(); }

private:
    int32_t tag_;
    std::vector<std::string> itemTitles_;
};

/// One editor pane in its frame: the channel pop-up and the zoom combo above, the pane with its scroll bars, on
/// the window's framed panel. The pane (whose context joins the document's hardware pool when Qt makes it) is
/// connected to the document; the zoom combo sets its zoom and follows it.
class VLEditorPaneContainer : public VLBackgroundView {
    Q_OBJECT
public:
    /// Zoom levels offered, in percent.
    static constexpr double ZoomLevels[] = {100, 125, 150, 200, 400};
    /// The zooms a user may type, in percent.
    static constexpr double MinimumTypedZoom = 1, MaximumTypedZoom = 10000;
    /// The characters the zoom field has room for: a zoom with two decimals ("3200.00").
    static constexpr int ZoomTextLength = 7;

    /// The pop-up of a pane with an id of 2 or more is disabled on the preview, the last of the selected target's
    /// channels. The document must outlive the container or be disconnected first (`disconnectDocument`).
    VLEditorPaneContainer(VLDocument& document, int32_t editorID, QWidget* parent = nullptr);

    int32_t editorID() const { return editorID_; }
    VLOpenGLEditorView* editorView() const { return editorView_; }
    QComboBox* zoomCombo() const { return zoomCombo_; }
    VLChannelPopUpButton* channelPopUp() const { return channelPopUp_; }
    QScrollBar* horizontalScroller() const { return horizontalScroller_; }
    QScrollBar* verticalScroller() const { return verticalScroller_; }
    /// The window closes: the pane stops following the document and its context leaves the document's pool.
    void disconnectDocument();

private:
    void zoomComboChanged();
    /// A zoom as the field shows it: at most two decimals, in the field's locale.
    QString zoomText(double percent) const;

    int32_t editorID_;
    VLOpenGLEditorView* editorView_;
    QComboBox* zoomCombo_;
    VLChannelPopUpButton* channelPopUp_;
    QScrollBar* horizontalScroller_;
    QScrollBar* verticalScroller_;
};
