#pragma once
#include "NSNotificationCenter.h"

#include <QComboBox>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QWidget;
class VLDocument;
class VLPlaybackTimerClock;
class VLUserPrompts;

/// Shows `document`'s frame rate in `popUp` (listing `VLFrameRateNames`): the rate's item is current, and a custom
/// rate in force is named on the last item ("Custom: 12.5…").
void VLShowDocumentFrameRate(QComboBox& popUp, const VLDocument& document);

/// The transport of one document window: play and stop (Space), the beginning and end (Home, End), the previous
/// and next frame (Left, Right) and keyframe (Ctrl+Left, Ctrl+Right), and the frame-rate pop-up with its
/// confirmation and the custom-rate panel. Playback steps fire from the controller's timer clock; detaching the
/// document (`documentWillClose`) stops playback and drops the step still pending, so none reaches a closed
/// document. A focused control keeps the keys it works with: Space for a button or a pop-up, Home and End for a
/// pop-up or a slider, Left and Right for a slider, and every key a text field takes.
class VLPlaybackController : public QObject {
    Q_OBJECT
public:
    /// `now` replaces the steady clock (tests). The document must outlive the controller or be detached first.
    explicit VLPlaybackController(VLDocument& document, std::function<double()> now = {}, QObject* parent = nullptr);
    ~VLPlaybackController() override;

    /// Adds the transport actions to `widget` (their shortcuts work while it or a child has the focus).
    void installActions(QWidget* widget);
    QAction* playAction() const { return play_; }
    QAction* goToBeginningAction() const { return beginning_; }
    QAction* goToEndAction() const { return end_; }
    QAction* previousFrameAction() const { return previousFrame_; }
    QAction* nextFrameAction() const { return nextFrame_; }
    QAction* previousKeyframeAction() const { return previousKeyframe_; }
    QAction* nextKeyframeAction() const { return nextKeyframe_; }

    /// Takes `popUp` (the document pane's, listing `VLFrameRateNames`) as the frame-rate pop-up: it shows the
    /// document's rate, also after an undo or redo of a change, and choosing an entry runs `changeRate`.
    void setRatePopUp(QComboBox* popUp);
    QComboBox* ratePopUp() const { return ratePopUp_; }
    /// Asks for confirmation (a rate change moves every time of the document), runs the custom-rate panel for
    /// "Custom...", and changes the rate as one undo step; a refusal puts the pop-up back on the rate in force.
    void changeRate(int index);
    /// Where the confirmation is asked; the process's Qt prompts until set. Not owned.
    void setPrompts(VLUserPrompts* prompts) { prompts_ = prompts; }

    VLPlaybackTimerClock& clock() const { return *clock_; }
    VLDocument* document() const { return document_; }
    /// Stops playback, drops the pending step and lets go of the document.
    void documentWillClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* makeAction(const char* name, QKeySequence shortcut, std::function<void(VLDocument&)> perform);
    void selectRateInPopUp(int index);

    VLDocument* document_;
    QPointer<QWidget> window_; ///< where the transport's keys work
    std::shared_ptr<VLPlaybackTimerClock> clock_;
    /// The window's, which may go before the controller.
    QPointer<QComboBox> ratePopUp_;
    NSNotificationObserverToken rateObservation_;
    VLUserPrompts* prompts_ = nullptr;
    QAction* play_ = nullptr;
    QAction* beginning_ = nullptr;
    QAction* end_ = nullptr;
    QAction* previousFrame_ = nullptr;
    QAction* nextFrame_ = nullptr;
    QAction* previousKeyframe_ = nullptr;
    QAction* nextKeyframe_ = nullptr;
};
