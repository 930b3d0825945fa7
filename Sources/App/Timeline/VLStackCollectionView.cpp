/*
 * Shows the selected morph target's stacks as a column of items, each a button whose pull-down
 * menu acts on its stack. The view follows the document's notifications and compares the target's
 * stacks with its items, reusing the item of a stack that stays. An item only marks its menu out
 * of date when stacks change and refills it when the menu is next asked for or opened. Shift swaps
 * entry titles and also takes part in validating and performing an entry, so one set of flags
 * serves both.
 */
#include "VLStackCollectionView.h"

#include "VLDocument.h"
#include "VLImages.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLStack.h"
#include "VLStackMenu.h"
#include "VLTimeline.h"
#include "VLUndoGroup.h"
#include "YKDebug.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace {

// What an entry keeps in its action, to swap titles and to send.
struct EntryData {
    QString title;
    // Empty when the entry reads the same with and without Shift.
    QString alternate;
    VLStackAction action;
};

QString localized(const std::string& key) {
    return QString::fromStdString(VLLocalizedString(key));
}

// Shift is the only key passed on; Ctrl or Alt held during a choice has no effect on the flags.
uint64_t currentModifierFlags() {
    return (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) ? VLShiftKeyMask : 0;
}

// The entry goes under a property of its own because the action's data already carries the tag.
constexpr const char* kEntryProperty = "vlStackEntry";

} // namespace

Q_DECLARE_METATYPE(EntryData)

// ---- menu ----

void VLStackMenu::showAlternates(bool shift) {
    // The titles are written even when the state is unchanged, since a refilled menu starts with
    // the plain ones; only the signal depends on a change.
    const bool changed = shift != showsAlternates_;
    showsAlternates_ = shift;
    // Only top-level entries have alternates; the submenus' stack names do not change.
    for (QAction* action : actions()) {
        const QVariant data = action->property(kEntryProperty);
        if (data.canConvert<EntryData>()) {
            const EntryData entry = data.value<EntryData>();
            if (!entry.alternate.isEmpty())
                action->setText(shift ? entry.alternate : entry.title);
        }
    }
    if (changed)
        emit alternatesShown(shift);
}

void VLStackMenu::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Shift)
        showAlternates(true);
    QMenu::keyPressEvent(event);
}

void VLStackMenu::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Shift)
        showAlternates(false);
    QMenu::keyReleaseEvent(event);
}

void VLStackMenu::showEvent(QShowEvent* event) {
    // Shift may have gone down or up while the menu was closed and received no key events, so the
    // state is read afresh.
    showAlternates(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    QMenu::showEvent(event);
}

// ---- item ----

VLStackCollectionViewItem::VLStackCollectionViewItem(std::shared_ptr<VLStack> stack, QWidget* parent)
    : YKBackgroundView(parent), stack_(std::move(stack)) {
    // Without a stack the item stays blank: menu_ is never made, and the methods below test it
    // before touching the stack.
    if (!stack_)
        return;
    YKLogVerbose("stack item for {}", stack_->name());
    stack_->setCollectionViewItem(this);
    setImage(VLImageNamed("tl-stack-stamp"), {16, 17, 16, 17}, true);
    button_ = new QToolButton(this);
    button_->setPopupMode(QToolButton::InstantPopup);
    menu_ = new VLStackMenu(button_);
    button_->setMenu(menu_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(button_);
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        menu();
        enableEntries();
    });
    // Shift is part of what an entry is validated with, so swapping the titles can also change
    // which entries apply.
    connect(menu_, &VLStackMenu::alternatesShown, this, [this] { enableEntries(); });
    button_->setText(localized(stack_->name()));
    if (VLMorphTarget* target = stack_->morphTarget())
        if (VLDocument* document = target->document())
            stacksObservation_ = document->notificationCenter().addObserverForName(
                VLMorphTargetStacksDidChangeNotification, target, [this](const NSNotification&) {
                    YKLogVerbose("KVO: StacksContext");
                    stacksChanged();
                });
}

// The stack may already point to a newer item: leaving a target and coming back before the
// deferred deletion makes a second item for the same stack, and that link must survive this one.
VLStackCollectionViewItem::~VLStackCollectionViewItem() {
    // The observation ends with the token; the stack forgets its item.
    if (stack_ && stack_->collectionViewItem() == this)
        stack_->setCollectionViewItem(nullptr);
}

VLStackMenu* VLStackCollectionViewItem::menu() {
    if (menu_ && menuOutOfDate_)
        updateStackMenu();
    return menu_;
}

// Renames the button at once but leaves the menu alone, so several changes in a row cost one
// refill, made by menu().
void VLStackCollectionViewItem::stacksChanged() {
    if (!menu_)
        return;
    button_->setText(localized(stack_->name()));
    menuOutOfDate_ = true;
}

void VLStackCollectionViewItem::updateStackMenu() {
    if (!menu_)
        return;
    menuOutOfDate_ = false;
    YKLogVerbose("stack menu for {}", stack_->name());
    // The first item is the pull-down's title and stays. The submenus belong to the menu, which clearing its
    // entries does not take away.
    for (QAction* action : menu_->actions())
        if (QMenu* submenu = action->menu(); submenu && submenu->parent() == menu_)
            submenu->deleteLater();
    menu_->clear();
    // This entry carries no EntryData, so neither the title swap nor the enabling below touches
    // it.
    QAction* title = menu_->addAction(localized(stack_->name()));
    title->setEnabled(false);
    button_->setText(title->text());
    // Each choice is one undo step, named as the menu named it when chosen (an entry of the copy and set
    // submenus by its submenu).
    const std::function<void(QMenu*, const std::vector<VLStackMenuEntry>&, const QString&)> add =
        [&](QMenu* menu, const std::vector<VLStackMenuEntry>& entries, const QString& submenuTitle) {
            for (const VLStackMenuEntry& entry : entries) {
                if (entry.kind == VLStackMenuEntry::Kind::separator) {
                    menu->addSeparator();
                    continue;
                }
                if (entry.kind == VLStackMenuEntry::Kind::submenu) {
                    const QString title = localized(entry.titleKey);
                    add(menu->addMenu(title), entry.submenu, title);
                    continue;
                }
                const QString title = localized(entry.titleKey);
                const QString alternate = entry.alternateKey.empty() ? QString() : localized(entry.alternateKey);
                QAction* action = menu->addAction(title);
                action->setData(entry.tag);
                action->setProperty(kEntryProperty, QVariant::fromValue(EntryData{title, alternate, entry.action}));
                const VLStackAction sent = entry.action;
                const int32_t tag = entry.tag;
                // Everything is captured by value because the choice comes after this function and
                // its locals are gone.
                connect(action, &QAction::triggered, this, [this, sent, tag, title, alternate, submenuTitle] {
                    const uint64_t flags = modifierFlags();
                    const QString stepName =
                        !submenuTitle.isEmpty() ? submenuTitle
                                                : ((flags & VLShiftKeyMask) && !alternate.isEmpty() ? alternate : title);
                    // The group is opened and named before the action runs and lasts to the end of
                    // the handler, so it spans the whole action.
                    VLUndoGroup step(stack_->undoManager());
                    step.setActionName(stepName.toStdString());
                    VLPerformStackMenuAction(*stack_, sent, tag, flags);
                });
            }
        };
    add(menu_, VLStackMenuEntries(*stack_), QString());
    // The states are brought up to date again whenever the menu opens; an entry that never applies is shown
    // disabled from the start.
    enableEntries();
}

// Either source is enough: while the menu shows its alternates, the choice is sent with Shift even
// if the keyboard state no longer reports it, matching the title the user saw.
uint64_t VLStackCollectionViewItem::modifierFlags() const {
    return currentModifierFlags() | (menu_ && menu_->showsAlternates() ? VLShiftKeyMask : 0);
}

void VLStackCollectionViewItem::enableEntries() {
    const uint64_t flags = modifierFlags();
    // A submenu is disabled when none of its entries applies.
    const std::function<bool(QMenu*)> enable = [&](QMenu* menu) {
        bool any = false;
        for (QAction* action : menu->actions()) {
            if (QMenu* submenu = action->menu()) {
                // The submenu is settled first, and its result counts for the menu above: one
                // applicable entry among three keeps the submenu enabled, none disables it.
                action->setEnabled(enable(submenu));
                any = any || action->isEnabled();
                continue;
            }
            const QVariant data = action->property(kEntryProperty);
            if (data.canConvert<EntryData>()) {
                action->setEnabled(stack_->validateUserInterfaceItem(data.value<EntryData>().action, flags));
                any = any || action->isEnabled();
            }
        }
        return any;
    };
    enable(menu_);
}

// ---- collection ----

VLStackCollectionView::VLStackCollectionView(QWidget* parent) : QWidget(parent) {}

// The observations end before the other members go, so no notification can reach a half-destroyed
// view.
VLStackCollectionView::~VLStackCollectionView() {
    documentObservations_.clear();
}

void VLStackCollectionView::setDocument(VLDocument* document) {
    documentObservations_.clear();
    document_ = document;
    if (document_) {
        NSNotificationCenter& centre = document_->notificationCenter();
        auto follow = [this](const NSNotification&) { followSelectedTarget(); };
        documentObservations_.push_back(
            centre.addObserverForName(VLSelectedMorphTargetDidChangeNotification, document_, follow));
        // Registered for every sender, as the selected target changes over time; a notification
        // from another target ends at the comparison in setMorphTarget.
        documentObservations_.push_back(
            centre.addObserverForName(VLMorphTargetStacksDidChangeNotification, nullptr, follow));
        // A target removed or put back by undo leaves the selection where it was but may change the target.
        documentObservations_.push_back(centre.addObserverForName(VLDocumentDidChangeNotification, document_, follow));
    }
    followSelectedTarget();
}

void VLStackCollectionView::followSelectedTarget() {
    setMorphTarget(document_ ? document_->selectedMorphTarget() : nullptr);
}

void VLStackCollectionView::setMorphTarget(VLMorphTarget* target) {
    const std::vector<std::shared_ptr<VLStack>> stacks = target ? target->stacks() : std::vector<std::shared_ptr<VLStack>>{};
    // Stacks are compared by identity and order, so a reordering counts as a change while a
    // renamed stack does not; its item updates its own button.
    const bool same = target == target_ && stacks.size() == items_.size() &&
                      std::equal(stacks.begin(), stacks.end(), items_.begin(),
                                 [](const auto& stack, const auto* item) { return stack == item->stack(); });
    if (same)
        return;
    target_ = target;
    std::unordered_map<const VLStack*, VLStackCollectionViewItem*> shown;
    for (VLStackCollectionViewItem* item : items_)
        shown.emplace(item->stack().get(), item);
    std::vector<VLStackCollectionViewItem*> items;
    items.reserve(stacks.size());
    for (const auto& stack : stacks) {
        // Taking an item nulls its place in the map, so whatever is left afterwards is no longer
        // needed. Going from stacks A, B, C to A, C, D keeps the items of A and C, makes one for D
        // and leaves B's to be removed.
        if (auto kept = shown.find(stack.get()); kept != shown.end() && kept->second) {
            items.push_back(std::exchange(kept->second, nullptr));
            continue;
        }
        auto* item = new VLStackCollectionViewItem(stack, this);
        // A child added to a parent that is already visible stays hidden until shown.
        item->show();
        items.push_back(item);
    }
    // The change may come from a choice in one of these items' menus, still running: they go once it is over.
    for (const auto& [stack, item] : shown)
        if (item) {
            // Hidden at once, because the deletion waits for the event loop and the old item would
            // otherwise overlap the new ones.
            item->hide();
            item->deleteLater();
        }
    items_ = std::move(items);
    placeItems();
}

void VLStackCollectionView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeItems();
}

// The row follows from the index alone, so kept items also move here when the order changes: the
// third item sits two pitches plus the offset from the top.
void VLStackCollectionView::placeItems() {
    for (size_t i = 0; i < items_.size(); ++i)
        items_[i]->setGeometry(0, VLTimeline::stackRowPitch * int(i) + VLTimeline::stackRowOffset, width(),
                               VLTimeline::stackRowHeight);
}
