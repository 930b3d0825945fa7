/*
 * Keeps the state of a widget that plots channels in a window of time and value: the channels, the
 * selected keys, the grid settings and the conversions between points and values. Setters of drawn
 * settings store the value and request a redraw. A bound source feeds the primary channel or the
 * current time, once when bound and again at each notification. Changing the primary channel
 * empties the selection and informs the delegate. The conversions named after x and y use cached
 * edges, so refreshBounds has to run before them.
 */
#include "YKChannelView.h"

#include "NSNumber.h"
#include "YKDebug.h"

#include <cfloat>
#include <cmath>

YKChannelView::YKChannelView(QWidget* parent)
    : QWidget(parent), tGridMin_(-FLT_MAX), tGridMax_(FLT_MAX), vGridMin_(-FLT_MAX), vGridMax_(FLT_MAX) {
    // Lets the view take the keyboard focus by click as well as by Tab.
    setFocusPolicy(Qt::StrongFocus);
    // Tells Qt that painting covers every pixel, so nothing is drawn behind the view. That holds
    // only while the background has no transparency.
    setAttribute(Qt::WA_OpaquePaintEvent, backgroundColor_.alphaF() >= 1);
    resetCursorRects();
}

YKChannelView::~YKChannelView() {
    // A key drag cut short by the view's end must still close the channel's manipulation, or every later edit
    // of the channel would go unrecorded.
    if (drag_.channel && drag_.channel->isManipulating())
        drag_.channel->stopManipulating();
}

// The counter rises with each request, whereas update() may merge several into one paint.
void YKChannelView::setNeedsDisplay() {
    ++redrawRequests_;
    update();
}

void YKChannelView::tellDelegateSelectionChanged() {
    if (delegate_)
        delegate_->selectionDidChange(NSNotification{YKChannelKeySelectionChangedNotification, this, {}});
}

// Null both when there is no primary channel and when it is of another kind. The pointer is
// borrowed: primaryChannel_ keeps the object alive.
YKKeyFramedChannel* YKChannelView::keyframedPrimary() const {
    return dynamic_cast<YKKeyFramedChannel*>(primaryChannel_.get());
}

// ---- channels ----

void YKChannelView::setPrimaryChannel(std::shared_ptr<YKChannel> channel) {
    // Setting the same channel again keeps the observation but still clears the selection and
    // tells the delegate.
    if (channel != primaryChannel_) {
        // The old observation ends before the channel is replaced, as replacing it may destroy the
        // observed object.
        primaryObservation_.reset();
        primaryChannel_ = std::move(channel);
        // Observes this one object only, so changes in secondary channels do not trigger a redraw
        // from here.
        if (primaryChannel_)
            primaryObservation_ = NSNotificationCenter::defaultCenter().addObserverForName(
                YKM_ChannelChanged, primaryChannel_.get(), [this](const NSNotification&) { setNeedsDisplay(); });
    }
    // Emptied before the delegate is told, so that it finds no keys of the former channel.
    selectedKeys_.clear();
    tellDelegateSelectionChanged();
    setNeedsDisplay();
}

// Null and duplicates are ignored, so each channel is held at most once. Requests no redraw, and
// neither do the removals below.
void YKChannelView::addSecondaryChannel(std::shared_ptr<YKChannel> channel) {
    if (channel && !isSecondaryChannel(channel.get()))
        secondaryChannels_.push_back(std::move(channel));
}

void YKChannelView::removeSecondaryChannel(const YKChannel* channel) {
    std::erase_if(secondaryChannels_, [channel](const auto& each) { return each.get() == channel; });
}

void YKChannelView::removeAllSecondaryChannels() {
    secondaryChannels_.clear();
}

bool YKChannelView::isSecondaryChannel(const YKChannel* channel) const {
    return std::any_of(secondaryChannels_.begin(), secondaryChannels_.end(),
                       [channel](const auto& each) { return each.get() == channel; });
}

// ---- bindings ----

namespace {
// any_cast matches the stored type exactly: a shared_ptr to a subclass of YKChannel fits neither
// case and gives null.
std::shared_ptr<YKChannel> channelFromBoundValue(const std::any& value) {
    if (const auto* channel = std::any_cast<std::shared_ptr<YKChannel>>(&value))
        return *channel;
    if (const auto* object = std::any_cast<NSObjectPtr>(&value))
        return std::dynamic_pointer_cast<YKChannel>(*object);
    return nullptr;
}

// Also by exact type: an int 3 gives 3.0, but a long 3 gives 0, as do an empty value and a null
// NSNumber.
float timeFromBoundValue(const std::any& value) {
    if (const auto* f = std::any_cast<float>(&value))
        return *f;
    if (const auto* d = std::any_cast<double>(&value))
        return static_cast<float>(*d);
    if (const auto* i = std::any_cast<int>(&value))
        return static_cast<float>(*i);
    if (const auto* number = std::any_cast<std::shared_ptr<NSNumber>>(&value))
        return *number ? (*number)->floatValue() : 0.0f;
    return 0;
}
} // namespace

void YKChannelView::bind(const std::string& binding, YKChannelViewBindingSource source) {
    Binding* target = binding == "channel" ? &channelBinding_ : binding == "currentTime" ? &timeBinding_ : nullptr;
    if (!target)
        return;
    // Binding twice is logged but still goes through, with the new source replacing the old one.
    if (target->bound)
        YKLogError("You should invoke unbind: before binding again");
    // Stops the old source's notifications before its description is overwritten.
    target->token.reset();
    target->source = std::move(source);
    target->bound = true;
    std::function<void()> reread;
    if (target == &channelBinding_)
        reread = [this] {
            // A source without a getter counts as an empty value, which leaves the view with no
            // primary channel.
            setPrimaryChannel(channelFromBoundValue(channelBinding_.source.valueAtKeyPath
                                                        ? channelBinding_.source.valueAtKeyPath()
                                                        : std::any()));
        };
    else
        reread = [this] {
            currentTime_ = timeFromBoundValue(timeBinding_.source.valueAtKeyPath ? timeBinding_.source.valueAtKeyPath()
                                                                                 : std::any());
            setNeedsDisplay();
        };
    // Without a centre there is nothing to observe, so the value is read just once, by the call
    // below.
    if (target->source.centre)
        target->token = target->source.centre->addObserverForName(target->source.changeNotification,
                                                                  target->source.object,
                                                                  [reread](const NSNotification&) { reread(); });
    // Shows the source's present value at once instead of waiting for its first change.
    reread();
}

void YKChannelView::unbind(const std::string& binding) {
    Binding* target = binding == "channel" ? &channelBinding_ : binding == "currentTime" ? &timeBinding_ : nullptr;
    if (!target)
        return;
    // Unbinding the channel also removes it from the view, even if nothing was bound. Unbinding
    // the time keeps the last time shown.
    if (target == &channelBinding_)
        setPrimaryChannel(nullptr);
    target->token.reset();
    target->source = {};
    target->bound = false;
}

// ---- window and grid ----

void YKChannelView::setDisplayedBounds(const _YKRect& bounds) {
    // Origin 0, -1 with width 10 and height 2 gives times 0 to 10 and values -1 to 1. Neither size
    // may be zero, since the conversions below divide by these spans.
    tMin_ = float(bounds.x);
    tMax_ = float(bounds.x + bounds.width);
    vMin_ = float(bounds.y);
    vMax_ = float(bounds.y + bounds.height);
    setNeedsDisplay();
}

_YKRect YKChannelView::displayedBounds() const {
    return {tMin_, vMin_, tMax_ - tMin_, vMax_ - vMin_};
}

void YKChannelView::setCurrentTime(float time) {
    // An unchanged time costs no repaint, which matters when it is set repeatedly.
    if (time == currentTime_)
        return;
    currentTime_ = time;
    setNeedsDisplay();
}

void YKChannelView::setXGridCount(uint32_t count) {
    xGridWanted_ = count;
    setNeedsDisplay();
}
void YKChannelView::setYGridCount(uint32_t count) {
    yGridWanted_ = count;
    setNeedsDisplay();
}

namespace {
uint32_t wantedLinesForResolution(float resolution) {
    // Resolution 1 gives 41 lines, 0.5 gives 21 and 0 gives 1.
    const float lines = resolution * 40 + 1;
    // Written as a negation so that NaN ends here too; -0.1 gives -3 and therefore 0 lines.
    if (!(lines > 0))
        return 0;
    // The cap keeps the conversion defined, as a float beyond the range of uint32_t must not be
    // cast to it.
    return lines < 1e6f ? static_cast<uint32_t>(lines) : 1000000u;
}
} // namespace

void YKChannelView::setXGridResolution(float resolution) {
    setXGridCount(wantedLinesForResolution(resolution));
}
void YKChannelView::setYGridResolution(float resolution) {
    setYGridCount(wantedLinesForResolution(resolution));
}
void YKChannelView::setGridResolution(float resolution) {
    setXGridResolution(resolution);
    setYGridResolution(resolution);
}

void YKChannelView::setGridMode(int32_t mode) {
    gridMode_ = mode;
    setNeedsDisplay();
}
void YKChannelView::setTStep(float step) {
    tStep_ = step;
    setNeedsDisplay();
}
void YKChannelView::setVStep(float step) {
    vStep_ = step;
    setNeedsDisplay();
}
void YKChannelView::setTSubCount(uint32_t count) {
    tSubCount_ = count;
    setNeedsDisplay();
}
void YKChannelView::setVSubCount(uint32_t count) {
    vSubCount_ = count;
    setNeedsDisplay();
}

void YKChannelView::setShowsGrid(bool shows) {
    showsGrid_ = shows;
    setNeedsDisplay();
}
void YKChannelView::setShowsTwoLevelGrid(bool shows) {
    showsTwoLevelGrid_ = shows;
    setNeedsDisplay();
}
void YKChannelView::setShowsLegend(bool shows) {
    showsLegend_ = shows;
    setNeedsDisplay();
}
void YKChannelView::setShowsPointCoordinates(bool shows) {
    showPointCoords_ = shows;
    setNeedsDisplay();
}
void YKChannelView::setDrawsBorders(bool draws) {
    drawsBorders_ = draws;
    setNeedsDisplay();
}
void YKChannelView::setForcesChannelColor(bool forces) {
    forcesChannelColor_ = forces;
    setNeedsDisplay();
}
// Only stores the pair; unlike its neighbours it requests no redraw.
void YKChannelView::setPointTime(float time, float value) {
    spTime_ = time;
    spValue_ = value;
}
void YKChannelView::setGridLineWidth(float width) {
    gridLineWidth_ = width;
    setNeedsDisplay();
}

void YKChannelView::setBackgroundColor(const QColor& color) {
    backgroundColor_ = color;
    // Repeated from the constructor because a new colour may gain or lose transparency.
    setAttribute(Qt::WA_OpaquePaintEvent, backgroundColor_.alphaF() >= 1);
    setNeedsDisplay();
}
void YKChannelView::setGridColor(const QColor& color) {
    gridColor_ = color;
    setNeedsDisplay();
}
void YKChannelView::setSubGridColor(const QColor& color) {
    subGridColor_ = color;
    setNeedsDisplay();
}
void YKChannelView::setPrimaryColor(const QColor& color) {
    primaryColor_ = color;
    setNeedsDisplay();
}
void YKChannelView::setSecondaryColor(const QColor& color) {
    secondaryColor_ = color;
    setNeedsDisplay();
}

// ---- coordinates ----

float YKChannelView::coordFromTime(float time) const {
    // With times 2 to 12 across 500 pixels, time 4.5 lies at 2.5 * 500 / 10 = 125.
    return (time - tMin_) * float(width()) / (tMax_ - tMin_);
}

// The inverse of coordFromTime: 125 gives 4.5 again in the same window. The width must not be
// zero.
float YKChannelView::timeFromCoord(float x) const {
    return tMin_ + x * (tMax_ - tMin_) / float(width());
}

// Qt counts y downwards from the top, the view's coordinates upwards from the bottom: in a height
// of 200, y 30 becomes 170.
QPointF YKChannelView::viewPointFromWidget(const QPointF& point) const {
    return QPointF(point.x(), height() - point.y());
}

// Needed again after each resize, or the four conversions below go on using the old size.
void YKChannelView::refreshBounds() {
    xMin_ = 0;
    xMax_ = float(width());
    yMin_ = 0;
    yMax_ = float(height());
}

float YKChannelView::timeAtX(float x) const {
    return tMin_ + (x - xMin_) * (tMax_ - tMin_) / (xMax_ - xMin_);
}
// With values -1 to 1 over a height of 200, y 150 gives -1 + 150 * 2 / 200 = 0.5. It expects y
// counted from the bottom, as viewPointFromWidget returns it.
float YKChannelView::valueAtY(float y) const {
    return vMin_ + (y - yMin_) * (vMax_ - vMin_) / (yMax_ - yMin_);
}
float YKChannelView::xForTime(float time) const {
    return xMin_ + (time - tMin_) * (xMax_ - xMin_) / (tMax_ - tMin_);
}
float YKChannelView::yForValue(float value) const {
    return yMin_ + (value - vMin_) * (yMax_ - yMin_) / (vMax_ - vMin_);
}

// Compares with isEqualTo rather than by address, so a different object equal to a selected key
// counts as selected.
bool YKChannelView::isSelected(const YKTime& key) const {
    return std::any_of(selectedKeys_.begin(), selectedKeys_.end(),
                       [&key](const auto& selected) { return selected->isEqualTo(&key); });
}

// Remembers the window as it is now; later changes of the bounds leave this copy alone until the
// next call.
void YKChannelView::setAnchor() {
    tMinAnchor_ = tMin_;
    tMaxAnchor_ = tMax_;
    vMinAnchor_ = vMin_;
    vMaxAnchor_ = vMax_;
}
