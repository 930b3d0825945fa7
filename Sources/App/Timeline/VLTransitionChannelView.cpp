/*
 * Sets up and feeds the curve views that show a transition's channels, and builds the controls
 * bound to them. The tool buttons and the snap pop-up take their first state from the view and
 * then write each user choice back to it. The observer helper turns three document notifications
 * into one callback, from which a caller can show the channels again.
 */
#include "VLTransitionChannelView.h"

#include "VLDocument.h"
#include "VLMorphTarget.h"
#include "YKChannelView.h"
#include "YKChannelViewTools.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>

void VLConfigureTransitionChannelView(YKChannelView& view) {
    view.setDrawsBorders(false);
    view.setGridMode(1);
    view.setScrollMode(2);
    view.setTStep(1.0f);
    view.setTSubCount(10);
    view.setTGridMin(0);
    view.setTGridMax(1.0f);
    view.setVStep(1.0f);
    view.setVSubCount(10);
    view.setVGridMin(0);
    view.setVGridMax(1.0f);
    view.setSubGridColor(QColor::fromRgbF(0.3f, 0.3f, 0.3f, 1.0f));
    view.setForcesChannelColor(true);
    view.setPrimaryColor(Qt::white);
    view.setSecondaryColor(Qt::black);
    view.setShowsGrid(true);
    // Eleven lines bound ten steps of 0.1, from 0 to 1 with both ends drawn.
    view.setXGridCount(11);
    view.setYGridCount(11);
    view.setShowsTransientPointCoordinates(true);
    // Left, bottom, width and height: the value range starts at -0.25 and is 1.5 high, so it ends
    // at 1.25.
    view.setDisplayedBounds({0, -0.25, 1.0, 1.5});
    view.setShowsTwoLevelGrid(true);
    view.setClampsValues(true);
    view.setBackgroundColor(QColor::fromRgbF(0, 0, 0, 0.3f));
    view.setGridColor(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f));
}

void VLShowTransitionChannels(YKChannelView& view, std::shared_ptr<YKChannel> primary,
                              std::vector<std::shared_ptr<YKChannel>> secondaries) {
    // The secondaries are compared in order, so the same channels in another order are set again.
    if (view.primaryChannel() == primary && view.secondaryChannels() == secondaries)
        return;
    view.setPrimaryChannel(std::move(primary));
    view.removeAllSecondaryChannels();
    for (std::shared_ptr<YKChannel>& channel : secondaries)
        view.addSecondaryChannel(std::move(channel));
}

QButtonGroup* VLTransitionChannelToolButtons(QBoxLayout& layout, YKChannelView& view, QObject* parent) {
    QButtonGroup* tools = YKChannelViewToolButtons(layout, parent);
    // The group has no button for a mode without a tool; then none is checked here.
    if (QAbstractButton* current = tools->button(view.editingMode()))
        current->setChecked(true);
    // The view is the connection's context object, so the connection ends with the view and the
    // captured reference is not used after it.
    QObject::connect(tools, &QButtonGroup::idClicked, &view, [&view](int mode) {
        view.setEditingMode(mode);
        view.resetCursorRects();
    });
    return tools;
}

QComboBox* VLTransitionChannelSnapPopUp(YKChannelView& view, QWidget* parent) {
    auto* snap = new QComboBox(parent);
    snap->addItems({QCoreApplication::translate("VLTransitionChannelView", "No Snap"),
                    QCoreApplication::translate("VLTransitionChannelView", "Snap to Grid")});
    snap->setCurrentIndex(view.snaps() ? 1 : 0);
    // Connected after the index is set, so showing the view's present state does not write it
    // back.
    QObject::connect(snap, &QComboBox::currentIndexChanged, &view, [&view](int index) { view.setSnaps(index == 1); });
    return snap;
}

std::vector<NSNotificationObserverToken> VLObserveSelectedTransition(VLDocument& document,
                                                                     std::function<void()> follow) {
    NSNotificationCenter& centre = document.notificationCenter();
    // One callable serves all three observations; the notification itself is dropped, so `follow`
    // has to read the current selection from the document.
    const auto call = [follow = std::move(follow)](const NSNotification&) { follow(); };
    std::vector<NSNotificationObserverToken> tokens;
    tokens.push_back(centre.addObserverForName(VLSelectedMorphTargetDidChangeNotification, &document, call));
    tokens.push_back(centre.addObserverForName(VLDocumentDidChangeNotification, &document, call));
    // The centre is the document's own: any of its targets.
    tokens.push_back(centre.addObserverForName(VLSelectedTransitionDidChangeNotification, nullptr, call));
    return tokens;
}
