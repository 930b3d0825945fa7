#pragma once
#include "NSNotificationCenter.h"
#include "YKChannelViewDelegate.h"
#include "YKKeyCell.h"
#include "YKKeyFramedChannel.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QPainter;
class YKChannelUndoGroup;

/// What a binding of the view observes: the value at the bound key path, read again whenever `centre` posts
/// `changeNotification` for `object` (null: any object). The channel binding expects a
/// std::shared_ptr<YKChannel> (or an NSObjectPtr holding one); the time binding a float, a double, an int or
/// an NSNumber. Whatever the reader captures stays alive while the binding lasts.
struct YKChannelViewBindingSource {
    std::function<std::any()> valueAtKeyPath;
    std::string changeNotification;
    const void* object = nullptr;
    NSNotificationCenter* centre = &NSNotificationCenter::defaultCenter();
};

/// The curve editor of the animation channels: one edited (primary) channel drawn thick over a window of time
/// (horizontally, seconds) and value (vertically, the channel's user unit), further (secondary) channels drawn
/// thin behind it, a grid, the current-time line and, for a keyframed primary channel, its keys as small
/// squares the user selects, adds and drags.
///
/// Coordinates are the view's own with y growing upwards from its bottom edge, as everything the view computes
/// (hit tests, the rubber band, key positions) is expressed in them. The view reads the channels every time it
/// draws and keeps no model of its own; keys are identified by copies of their times.
class YKChannelView : public QWidget {
    Q_OBJECT
public:
    explicit YKChannelView(QWidget* parent = nullptr);
    ~YKChannelView() override;

    // ---- channels ----
    const std::shared_ptr<YKChannel>& primaryChannel() const { return primaryChannel_; }
    /// Observes the new channel's changes; whether or not it changed, empties the selection, tells the delegate
    /// and redraws.
    void setPrimaryChannel(std::shared_ptr<YKChannel> channel);
    /// Ignored for a channel already present.
    void addSecondaryChannel(std::shared_ptr<YKChannel> channel);
    void removeSecondaryChannel(const YKChannel* channel);
    void removeAllSecondaryChannels();
    bool isSecondaryChannel(const YKChannel* channel) const;
    const std::vector<std::shared_ptr<YKChannel>>& secondaryChannels() const { return secondaryChannels_; }

    // ---- bindings: "channel" and "currentTime", one way (the view never writes them back) ----
    static std::vector<std::string> exposedBindings() { return {"channel", "currentTime"}; }
    /// Any other binding name is ignored. Binding again without unbinding logs and replaces the binding.
    void bind(const std::string& binding, YKChannelViewBindingSource source);
    /// Unbinding "channel" clears the primary channel.
    void unbind(const std::string& binding);

    // ---- window and grid ----
    /// {start time, lowest value, duration, value span}.
    void setDisplayedBounds(const _YKRect& bounds);
    _YKRect displayedBounds() const;
    float currentTime() const { return currentTime_; }
    /// Redraws only when the time differs from the stored one.
    void setCurrentTime(float time);
    void setXGridCount(uint32_t count);
    void setYGridCount(uint32_t count);
    /// r x 40 + 1 wanted lines.
    void setXGridResolution(float resolution);
    void setYGridResolution(float resolution);
    void setGridResolution(float resolution);
    uint32_t xGridWanted() const { return xGridWanted_; }
    uint32_t yGridWanted() const { return yGridWanted_; }
    /// 0 automatic grid, 1 fixed grid.
    int32_t gridMode() const { return gridMode_; }
    void setGridMode(int32_t mode);
    int32_t stepMode() const { return stepMode_; }
    /// 0 both axes, 1 time only, 2 value only (hand tool).
    int32_t scrollMode() const { return scrollMode_; }
    void setScrollMode(int32_t mode) { scrollMode_ = mode; }
    float tStep() const { return tStep_; }
    void setTStep(float step);
    float vStep() const { return vStep_; }
    void setVStep(float step);
    uint32_t tSubCount() const { return tSubCount_; }
    void setTSubCount(uint32_t count);
    uint32_t vSubCount() const { return vSubCount_; }
    void setVSubCount(uint32_t count);
    float tGridMin() const { return tGridMin_; }
    void setTGridMin(float value) { tGridMin_ = value; }
    float tGridMax() const { return tGridMax_; }
    void setTGridMax(float value) { tGridMax_ = value; }
    float vGridMin() const { return vGridMin_; }
    void setVGridMin(float value) { vGridMin_ = value; }
    float vGridMax() const { return vGridMax_; }
    void setVGridMax(float value) { vGridMax_ = value; }
    uint32_t snapSubdivs() const { return snapSubdivs_; }
    void setSnapSubdivs(uint32_t count) { snapSubdivs_ = count; }

    // ---- switches ----
    bool snaps() const { return snap_; }
    void setSnaps(bool snaps) { snap_ = snaps; }
    /// Dragged keys stay within tGridMin..tGridMax.
    bool clampsValues() const { return clampsValues_; }
    void setClampsValues(bool clamps) { clampsValues_ = clamps; }
    void setShowsGrid(bool shows);
    void setShowsTwoLevelGrid(bool shows);
    void setShowsLegend(bool shows);
    bool showsPointCoordinates() const { return showPointCoords_; }
    void setShowsPointCoordinates(bool shows);
    /// Show the point coordinates while keys are dragged.
    void setShowsTransientPointCoordinates(bool shows) { showTransient_ = shows; }
    bool drawsBorders() const { return drawsBorders_; }
    void setDrawsBorders(bool draws);
    bool forcesChannelColor() const { return forcesChannelColor_; }
    void setForcesChannelColor(bool forces);
    /// Stored only.
    bool liveUpdate() const { return liveUpdate_; }
    void setLiveUpdate(bool live) { liveUpdate_ = live; }
    /// 0 select, 1 add, 2 hand. Stored only: whoever changes it calls resetCursorRects().
    int32_t editingMode() const { return editingMode_; }
    void setEditingMode(int32_t mode) { editingMode_ = mode; }
    /// The time and stored value the point-coordinates label shows.
    void setPointTime(float time, float value);
    float gridLineWidth() const { return gridLineWidth_; }
    void setGridLineWidth(float width);
    YKChannelViewDelegate* delegate() const { return delegate_; }
    /// Not owned.
    void setDelegate(YKChannelViewDelegate* delegate) { delegate_ = delegate; }

    // ---- colours ----
    void setBackgroundColor(const QColor& color);
    void setGridColor(const QColor& color);
    void setSubGridColor(const QColor& color);
    void setPrimaryColor(const QColor& color);
    void setSecondaryColor(const QColor& color);
    QColor backgroundColor() const { return backgroundColor_; }
    QColor gridColor() const { return gridColor_; }
    QColor subGridColor() const { return subGridColor_; }
    QColor primaryColor() const { return primaryColor_; }
    QColor secondaryColor() const { return secondaryColor_; }

    // ---- coordinates ----
    /// x measured from the view's left edge.
    float coordFromTime(float time) const;
    float timeFromCoord(float x) const;
    /// A widget point (y downwards) as a view point (y upwards).
    QPointF viewPointFromWidget(const QPointF& point) const;

    // ---- keys and selection ----
    const YKKeyFramedChannel::Keys& selectedKeys() const { return selectedKeys_; }
    /// The cells of the last draw, in the keys' time order.
    const std::vector<YKKeyCell>& keyCells() const { return keyCells_; }
    /// The first key cell whose square holds the view point, or null.
    const YKKeyCell* findKeyCellForMouseLocation(const QPointF& point) const;
    /// Adds (or replaces) a key at the point's time and value; the selection becomes that key alone.
    void createKeyForMouseLocation(const QPointF& point);
    QRectF selectionRect() const { return selectionRect_; }
    bool isSelecting() const { return selecting_; }
    /// Selects those of `keys` that the keyframed primary channel has, in its order, and tells the delegate.
    void selectKeys(const YKKeyFramedChannel::Keys& keys);
    /// Selects every key of the keyframed primary channel.
    void selectAllKeys();

    // ---- actions ----
    /// Puts the keyframed primary channel on the clipboard.
    void copy();
    /// Replaces the keys of the keyframed primary channel by the clipboard's channel; bad data pastes nothing.
    void paste();
    bool pasteboardHasKeyframedChannel() const;
    /// "copy:" needs a keyframed primary channel, "paste:" one and a channel on the clipboard, "delete:" one with
    /// keys selected, "selectAll:" one with keys; anything else is enabled.
    bool validateUserInterfaceItem(const std::string& action) const;
    /// Removes the selected keys of the keyframed primary channel as one named undo step and empties the selection
    /// (what the Delete key does).
    void deleteSelectedKeys();
    /// What a right click at `point` (view coordinates) offers: on a key (which it selects first, alone unless it
    /// is selected already), "Edit Key…" when something listens to `editKeysRequested`; then Copy, Paste and
    /// Delete as they are enabled. The caller owns it.
    QMenu* contextMenuAt(const QPointF& point);
    /// Shows the keys' bounding rectangle with a tenth of its size as margin on every side.
    void fitChannel();
    void addKeyAtCurrentTime();
    /// Removes the selected keys one by one; the selection stays as it is.
    void removeSelectedKeys();
    void deleteKeyForTime(const YKTime& time);
    void changeSnap(bool on) { snap_ = on; }
    /// Copies the window into the anchors a drag starts from.
    void setAnchor();
    /// Shows the cursor of the editing mode over the view.
    void resetCursorRects();

    /// How many redraws the view has asked for (what an observer of its repaints would see).
    uint64_t redrawRequestCount() const { return redrawRequests_; }

signals:
    /// The user asked to type the values of the selected keys (a double click on a key, or Edit Key… in its
    /// menu); the keys are selected.
    void editKeysRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    /// On a key of a keyframed primary channel: selects it and asks for its values to be typed.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    /// Delete and Backspace are the view's own while it has the focus, before any menu shortcut on them.
    bool event(QEvent* event) override;

private:
    enum class Drag { none, time, scroll, zoom, rubberBand, keys };

    void setNeedsDisplay();
    void tellDelegateSelectionChanged();
    /// Makes the key under `point` the selection, unless it is selected already; false when no key is there.
    bool takeKeyAt(const QPointF& point);
    YKKeyFramedChannel* keyframedPrimary() const;
    bool isSelected(const YKTime& key) const;
    /// Time and value (user unit) of a view point.
    float timeAtX(float x) const;
    float valueAtY(float y) const;
    float xForTime(float time) const;
    float yForValue(float value) const;
    void refreshBounds();

    void drawGrid(QPainter& painter);
    void drawAutomaticGrid(QPainter& painter);
    void drawFixedGrid(QPainter& painter);
    void drawTimeLine(QPainter& painter);
    void drawChannel(QPainter& painter, const YKChannel& channel, const QColor& color, float width);
    void drawKeys(QPainter& painter, const YKKeyFramedChannel& channel);
    void drawPointCoordinates(QPainter& painter);
    /// Text with its lower-left corner at a view point.
    void drawText(QPainter& painter, const QString& text, QPointF at);

    void startDrag(Drag drag, const QPointF& point, bool shift);
    void startMovingKeys();
    void dragTo(const QPointF& point);
    void moveKeysTo(const QPointF& point);
    void selectInRubberBand(const QPointF& point);
    void endDrag();

    std::shared_ptr<YKChannel> primaryChannel_;
    std::vector<std::shared_ptr<YKChannel>> secondaryChannels_;
    std::vector<YKKeyCell> keyCells_;
    float currentTime_ = 0;
    float tMin_ = 0, tMax_ = 10, vMin_ = -2, vMax_ = 2;
    float tMinAnchor_ = 0, tMaxAnchor_ = 10, vMinAnchor_ = -2, vMaxAnchor_ = 2;
    float xMin_ = 0, xMax_ = 0, yMin_ = 0, yMax_ = 0;
    int32_t gridMode_ = 0;
    int32_t stepMode_ = 3;
    int32_t scrollMode_ = 0;
    uint32_t xGridWanted_ = 42, yGridWanted_ = 21;
    uint32_t snapSubdivs_ = 2;
    float tStep_ = 0.5f, vStep_ = 0.5f;
    uint32_t tSubCount_ = 0, vSubCount_ = 0;
    float tGridMin_, tGridMax_, vGridMin_, vGridMax_;
    QRectF selectionRect_;
    YKKeyFramedChannel::Keys selectedKeys_;
    float spTime_ = 0, spValue_ = 0;
    int32_t editingMode_ = 0;
    bool snap_ = false;
    bool clampsValues_ = false;
    bool showPointCoords_ = false;
    bool showTransient_ = false;
    bool selecting_ = false;
    bool liveUpdate_ = false;
    bool showsLegend_ = false;
    bool showsGrid_ = false;
    bool showsTwoLevelGrid_ = true;
    bool drawsBorders_ = false;
    bool forcesChannelColor_ = false;
    YKChannelViewDelegate* delegate_ = nullptr;
    QColor backgroundColor_ = QColor::fromRgbF(0.1f, 0.0f, 0.3f, 1.0f);
    QColor gridColor_ = QColor::fromRgbF(0.35f, 0.35f, 0.5f, 1.0f);
    QColor subGridColor_ = gridColor_;
    QColor primaryColor_ = Qt::white;
    QColor secondaryColor_ = Qt::white;
    float gridLineWidth_ = 1.0f;
    uint64_t redrawRequests_ = 0;

    /// State of the drag under way, from the press to the release.
    struct DragState {
        Drag kind = Drag::none;
        QPointF press;
        float pressTime = 0, pressValue = 0;
        YKKeyFramedChannel::Keys keptSelection;
        std::shared_ptr<YKKeyFramedChannel> channel; // the channel of a key drag, manipulated until release
        float stepT = 1, stepV = 1;
        float lower = 0, upper = 0;
        YKKeyFramedChannel::Keys startKeys, currentKeys;
        std::vector<float> startValues;
        std::vector<_TDHermiteParam> startParams;
        /// The step of a press that added a key: the key and the drag that places it are undone together.
        std::shared_ptr<YKChannelUndoGroup> gesture;
    } drag_;

    struct Binding {
        YKChannelViewBindingSource source;
        NSNotificationObserverToken token;
        bool bound = false;
    };
    // Observations last, so that they end before anything they reach is destroyed.
    Binding channelBinding_;
    Binding timeBinding_;
    NSNotificationObserverToken primaryObservation_;
};
