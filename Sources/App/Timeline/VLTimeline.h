#pragma once
#include "NSNotificationCenter.h"
#include "VLTimelineKeyframeCounts.h"
#include "YKInterfaceExtensions.h"
#include "YKTimeValue.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QScrollArea;
class VLCurve;
class VLDocument;
class VLMorphTarget;
class VLMorphTransition;
class VLStack;
class VLUndoGroup;

/// The document window's timeline: the morph targets laid out along time, one row per stack, the transitions
/// between the rows, keyframe marks and active states of the curves, a 16-pixel time header with the editing
/// time and the time selection, and a 100-pixel channel-header column at the left.
///
/// It lives inside a QScrollArea (as its widget); Qt's y-down coordinates are the view's own. The time header
/// stays at the top of the visible area and the channel-header column at its left edge. x = 100 + seconds x
/// zoom. The timeline shows one document and keeps no model state besides the gesture in progress: every edit
/// goes through the model's undoable operations, each gesture being one undo step.
class VLTimeline : public QWidget {
    Q_OBJECT
public:
    /// The gesture states; 6 is not used.
    enum State : int32_t {
        idle = 0,
        headerScrub = 1,
        targetResize = 2,
        transitionResize = 3,
        transitionMove = 4,
        targetMove = 5,
        movieStackMove = 7,
    };

    explicit VLTimeline(QWidget* parent = nullptr);
    ~VLTimeline() override;

    /// A scroll area holding a new timeline, which `timeline` answers.
    static QScrollArea* makeScrollArea(QWidget* parent, VLTimeline** timeline);

    /// Shows `document` (nullptr: none) and follows its changes: it registers for the document's notifications
    /// and the keyframe notifications of the default centre (keeping only those of its own document). Every
    /// registration ends with the next call, the document's `windowWillClose` hook (`documentWillClose`) or the
    /// timeline's destruction. The document must outlive the timeline or be detached first.
    void setDocument(VLDocument* document);
    VLDocument* document() const { return document_; }
    /// Detaches from the document (every registration and binding ends); the window calls it on close.
    void documentWillClose();

    // ---- bindings ----
    /// "time" <-> "editingTime", "selectionStart" <-> "timeSelectionStart", "selectionStop" <->
    /// "timeSelectionStop" of the shown document: two-way, the setters' equality tests ending the exchange.
    /// Unknown names or key paths answer false and bind nothing.
    bool bind(const std::string& binding, const std::string& keyPath);
    void unbind(const std::string& binding);
    bool isBound(const std::string& binding) const;
    /// Binds the three names the document window binds.
    void bindToDocument();

    // ---- state ----
    double zoom() const { return zoom_; }
    /// Stores a different zoom (or NaN) and resizes; an equal zoom does nothing.
    void setZoom(double zoom);
    _YKTimeValue time() const { return time_; }
    void setTime(_YKTimeValue time);
    _YKTimeValue selectionStart() const { return selectionStart_; }
    _YKTimeValue selectionStop() const { return selectionStop_; }
    void setSelectionStart(_YKTimeValue time);
    void setSelectionStop(_YKTimeValue time);
    /// The selection becomes start ... stop, then grows to reach `time`.
    void extendSelection(_YKTimeValue time, _YKTimeValue start, _YKTimeValue stop);
    bool isTimeSelected() const;
    bool showsManipulationTime() const { return showsManipulationTime_; }
    void setShowsManipulationTime(bool shows);
    _YKTimeValue manipulationTime() const { return manipulationTime_; }
    int32_t state() const { return state_; }
    int32_t targetFlashIndex() const { return targetFlashIndex_; }
    /// The channel-header container placed in the left column (owned by the timeline).
    QWidget* headerContainer() const { return headerContainer_; }

    /// Called with the transition on a double click on one of its handles or its band (the blend and motion
    /// editor opens there once it exists).
    std::function<void(VLMorphTransition*)> showBlendMotionEditor;

    // ---- time and pixels ----
    double coordinateFromTime(double seconds, double offset = 0) const { return (seconds + offset) * zoom_ + 100; }
    double timeFromCoordinate(double x, double offset = 0) const { return (x - 100) / zoom_ - offset; }
    double coordinateFromTimeDiff(double seconds) const { return seconds * zoom_; }
    double timeFromCoordinateDiff(double pixels) const { return pixels / zoom_; }
    static int channelHeight() { return 48; }
    /// The time header across the top, above the targets and the channel header.
    static constexpr int timeHeaderHeight = 16;
    /// A target's stacks lie one per row of `stackRowPitch` pixels below the time header; a stack's band is
    /// `stackRowHeight` high, `stackRowOffset` below the top of its row, and the transitions fill the gaps.
    static constexpr int stackRowPitch = 64;
    static constexpr int stackRowOffset = 13;
    static constexpr int stackRowHeight = 38;
    bool shouldDrawTimebase() const;
    /// The editing grid's time at or before `seconds` less the editing offset.
    _YKTimeValue timeValueWithSeconds(double seconds) const;
    /// The render grid's time at or before `seconds`.
    _YKTimeValue renderTimeValueWithSeconds(double seconds) const;

    // ---- geometry, in widget coordinates ----
    QRect visibleRect() const;
    QRect wideTimeHeaderRect() const;
    QRect timeHeaderRect() const;
    QRect channelHeaderRect() const;
    QRect morphTargetRect(VLMorphTarget& target) const;
    QRect morphTargetMoveRect(VLMorphTarget& target) const;
    QRect morphTargetResizeRect(VLMorphTarget& target) const;
    QRect stackRect(int32_t index, VLMorphTarget& target) const;
    QRect stackMoveRect(int32_t index, VLMorphTarget& target) const;
    QRect transitionRect(int32_t index, VLMorphTarget& target) const;
    QRect transitionStartResizeRect(int32_t index, VLMorphTarget& target) const;
    QRect transitionEndResizeRect(int32_t index, VLMorphTarget& target) const;
    QRect transitionMoveRect(int32_t index, VLMorphTarget& target) const;

    /// Recomputes the size from the document's duration and stacks and the scroll area's visible size.
    void updateSize();
    /// Places the header container in the left column.
    void boundsChanged();
    /// Rebuilds the cursor areas of the targets, their handles and the time header.
    void updateTrackingAreas();
    const YKCursorRects& cursorRects() const { return cursorRects_; }

    /// Menu actions that reach the timeline as first responder: they only leave a verbose log line.
    void deleteKeys();
    void createKeys();

    /// Draws everything into `painter` for the dirty rectangle (what paintEvent does); the benchmark calls it.
    void drawRect(QPainter& painter, const QRect& dirty);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pointer {
        QPointF p;
        _YKTimeValue tv;
        _YKTimeValue rtv;
    };
    Pointer pointerAt(const QPointF& position) const;
    void pressAt(const QPointF& position, bool shift, int clickCount);
    void dragTo(const QPointF& position, bool shift);
    void release(int clickCount);
    bool pressTransitions(const Pointer& at, VLMorphTarget& target);
    void dragTargetMove(const Pointer& at);

    void drawMorphTarget(QPainter& painter, VLMorphTarget& target, const QRect& dirty);
    void drawStack(QPainter& painter, int32_t index, VLMorphTarget& target, const QRect& dirty);
    void drawTransition(QPainter& painter, int32_t index, VLMorphTarget& target);
    void drawKeyframesForCurves(QPainter& painter, const std::vector<std::shared_ptr<VLCurve>>& curves,
                                VLMorphTarget& target, int32_t stack, const QRect& dirty, int yOffset,
                                const QColor& someColor, const QColor& allColor);
    void drawActiveStateForCurves(QPainter& painter, const std::vector<std::shared_ptr<VLCurve>>& curves,
                                  VLMorphTarget& target, int32_t stack, const QRect& dirty, int yOffset,
                                  const QColor& someColor, const QColor& allColor);
    void drawTimeHeader(QPainter& painter, const QRect& dirty, QColor& current);
    void drawTimebase(QPainter& painter);
    void drawTimeSelection(QPainter& painter, QColor& current);
    void drawManipulationTime(QPainter& painter, const QColor& current);
    void drawCursor(QPainter& painter);
    void drawMoveTargetFlash(QPainter& painter);

    void observeDocument();
    void documentChanged();
    void pullBinding(const std::string& binding);

    VLDocument* document_ = nullptr;
    double zoom_ = 100;
    _YKTimeValue time_ = YKTimeValueZero;
    _YKTimeValue selectionStart_ = YKTimeValueZero;
    _YKTimeValue selectionStop_ = YKTimeValueZero;
    QWidget* headerContainer_ = nullptr;
    int32_t targetFlashIndex_ = -1;
    _YKTimeValue manipulationTime_ = YKTimeValueZero;
    bool showsManipulationTime_ = false;
    int32_t state_ = idle;

    // Gesture memory.
    _YKTimeValue downTv_ = YKTimeValueZero;
    _YKTimeValue downRtv_ = YKTimeValueZero;
    _YKTimeValue downStart_ = YKTimeValueZero;
    _YKTimeValue downStop_ = YKTimeValueZero;
    _YKTimeValue downMinTime_ = YKTimeValueZero;
    _YKTimeValue downMaxTime_ = YKTimeValueZero;
    _YKTimeValue downMinDelta_ = YKTimeValueZero;
    _YKTimeValue downMaxDelta_ = YKTimeValueZero;
    bool downResizeStart_ = false;
    std::shared_ptr<VLMorphTarget> downTarget_;
    std::shared_ptr<VLStack> downStack_;
    std::shared_ptr<VLMorphTransition> downTransition_;
    int clickCount_ = 1;
    /// One undo step from press to release.
    std::unique_ptr<VLUndoGroup> gestureUndoGroup_;
    bool cursorPushed_ = false;

    YKCursorRects cursorRects_;
    VLTimelineKeyframeCounts keyframeCounts_;
    std::vector<NSNotificationObserverToken> documentObservers_;
    std::map<std::string, NSNotificationObserverToken> bindings_;
};
