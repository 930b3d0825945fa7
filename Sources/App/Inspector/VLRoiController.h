#pragma once
#include <QDialog>

#include <functional>
#include <memory>

class NSUndoManager;
class PMTexture;
class QCheckBox;
class YKRoiView;

/// The region-of-interest sheet: edits the region and its use flag of one image of a morph target. Edits stay in
/// the view until Apply writes them to the texture as one undo step; Cancel leaves the texture as it was. Shown
/// window-modal on the document window.
class VLRoiController : public QDialog {
    Q_OBJECT
public:
    /// `undoManager` records Apply (nothing is recorded without one); `didChange` is told after Apply and after
    /// its undo and redo, so the document redraws.
    VLRoiController(QWidget* documentWindow, NSUndoManager* undoManager, std::function<void()> didChange = {});

    /// Shows the texture's picture, flag and region, in that order. Without a texture the sheet keeps what it
    /// last showed.
    void setTexture(std::shared_ptr<PMTexture> texture);
    const std::shared_ptr<PMTexture>& texture() const { return texture_; }
    YKRoiView* roiView() const { return roiView_; }
    QCheckBox* useRoiCheckBox() const { return useRoi_; }

    /// Writes the view's flag and then its region to the texture and ends the sheet.
    void apply();
    /// Ends the sheet without touching the texture.
    void cancel();

private:
    std::shared_ptr<PMTexture> texture_;
    NSUndoManager* undoManager_;
    std::function<void()> didChange_;
    YKRoiView* roiView_;
    QCheckBox* useRoi_;
};
