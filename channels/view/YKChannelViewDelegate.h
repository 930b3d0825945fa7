#pragma once
#include <QColor>

#include <optional>
#include <string>

class YKChannel;
struct NSNotification;

/// Posted to the view's delegate (object: the view) when the key selection changes: after a new primary
/// channel, after a click that changes the selection in select mode, at the end of a rubber band.
inline constexpr const char* YKChannelKeySelectionChangedNotification = "YKChannelKeySelectionChangedNotification";
/// Posted on the default notification centre (object: the view) at every step of a drag of the time line.
inline constexpr const char* YKChannelCurrentTimeChangedNotification = "YKChannelCurrentTimeChangedNotification";

/// What a channel view asks of its delegate. Every call is optional: the defaults stand for a delegate that does
/// not answer (an empty optional), and the view then falls back to its own behaviour.
class YKChannelViewDelegate {
public:
    virtual ~YKChannelViewDelegate() = default;
    virtual void selectionDidChange(const NSNotification&) {}
    /// The colour of a secondary channel's curve (drawn at alpha 0.5 whatever the colour's own alpha).
    virtual std::optional<QColor> colorForChannel(const YKChannel&) { return std::nullopt; }
    /// Texts of the point-coordinates label; used only when both answer.
    virtual std::optional<std::string> timeStringForTime(double) { return std::nullopt; }
    virtual std::optional<std::string> valueStringForValue(double) { return std::nullopt; }
};
