#pragma once
#include "NSNotificationCenter.h"

#include <functional>
#include <memory>
#include <vector>

class QBoxLayout;
class QButtonGroup;
class QComboBox;
class QObject;
class QWidget;
class VLDocument;
class YKChannel;
class YKChannelView;

/// What the curve views of a transition's channels share (the blend and motion editor, the inspector).

/// Sets the view up for a channel of a transition: the normalised transition time 0 to 1 across and values from
/// -0.25 to 1.25 up, grid lines every 0.1 between 0 and 1 on both axes, dragged keys kept between times 0 and 1,
/// the edited channel in white over the others in black on a translucent black background.
void VLConfigureTransitionChannelView(YKChannelView& view);

/// Shows `primary` over `secondaries` unless the view shows exactly these already: a document change that leaves
/// the channels as they are keeps the view, and with it the keys selected there (a new primary channel empties
/// the selection). A null `primary` leaves the view empty.
void VLShowTransitionChannels(YKChannelView& view, std::shared_ptr<YKChannel> primary,
                              std::vector<std::shared_ptr<YKChannel>> secondaries);

/// The Select, Add and Hand tools added to `layout`, the one of the view's editing mode checked; a click sets
/// the view's editing mode.
QButtonGroup* VLTransitionChannelToolButtons(QBoxLayout& layout, YKChannelView& view, QObject* parent);

/// The snap pop-up ("No Snap", "Snap to Grid") showing the view's snap and setting it.
QComboBox* VLTransitionChannelSnapPopUp(YKChannelView& view, QWidget* parent);

/// Calls `follow` whenever the document's selected transition may have changed: another target selected, the
/// target's transition selection changed, or any change of the document (a transition gone, a layer added).
/// The observations last as long as the tokens.
std::vector<NSNotificationObserverToken> VLObserveSelectedTransition(VLDocument& document,
                                                                     std::function<void()> follow);
