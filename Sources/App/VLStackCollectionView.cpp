/*
 * Shows the stacks of a morph target as a row of items, each with a pull-down menu built from
 * `VLStackMenuEntries`. Each action made from an entry carries an `EntryData`, which the menu
 * reads to swap titles for Shift and the item reads to enable entries before opening. A chosen
 * action goes to `VLPerformStackMenuAction`. A new target replaces the items; a change in the
 * target's list of stacks makes each item rebuild its menu.
 */
#include "VLStackCollectionView.h"

#include "VLDocument.h"
#include "VLImages.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLStack.h"
#include "VLStackMenu.h"
#include "YKDebug.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>

namespace {

// What an entry keeps in its action, to swap titles and to send.
struct EntryData {
    QString title;
    // Empty when the entry has no alternate; its title then stays the same under Shift.
    QString alternate;
    VLStackAction action;
};

QString localized(const std::string& key) {
    return QString::fromStdString(VLLocalizedString(key));
}

// Translates Shift alone: Shift with Control still gives just `VLShiftKeyMask`, and Control by
// itself gives 0.
uint64_t currentModifierFlags() {
    return (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) ? VLShiftKeyMask : 0;
}

constexpr const char* kEntryProperty = "vlStackEntry";

} // namespace

// Needed to carry an `EntryData` inside a `QVariant`; the macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(EntryData)

// ---- menu ----

void VLStackMenu::showAlternates(bool shift) {
    // Only top-level entries have alternates; the submenus' stack names do not change.
    for (QAction* action : actions()) {
        const QVariant data = action->property(kEntryProperty);
        // The title, separators and submenu headings lack the property, so the conversion test
        // passes over them.
        if (data.canConvert<EntryData>()) {
            const EntryData entry = data.value<EntryData>();
            if (!entry.alternate.isEmpty())
                action->setText(shift ? entry.alternate : entry.title);
        }
    }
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
    // Shift may have gone down or up while the menu was closed, with no key event arriving here,
    // so the titles are set afresh at each opening.
    showAlternates(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    QMenu::showEvent(event);
}

// ---- item ----

VLStackCollectionViewItem::VLStackCollectionViewItem(std::shared_ptr<VLStack> stack, QWidget* parent)
    : YKBackgroundView(parent), stack_(std::move(stack)) {
    // `button_` and `menu_` stay null here, which is what makes `updateStackMenu` return early.
    if (!stack_)
        return;
    YKLogVerbose("stack item for {}", stack_->name());
    // A stack knows a single item, so a later item for the same stack takes this place over.
    stack_->setCollectionViewItem(this);
    setImage(VLImageNamed("tl-stack-stamp"), {16, 17, 16, 17}, true);
    button_ = new QToolButton(this);
    button_->setPopupMode(QToolButton::InstantPopup);
    menu_ = new VLStackMenu(button_);
    button_->setMenu(menu_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(button_);
    // Whether an entry applies depends on the stack and on Shift at the time, so it is worked out
    // at each opening rather than when the menu is built.
    connect(menu_, &QMenu::aboutToShow, this, [this] { enableEntries(); });
    updateStackMenu();
    // Without a target or its document there is nothing to observe, and the menu changes only when
    // `updateStackMenu` is called.
    if (VLMorphTarget* target = stack_->morphTarget())
        if (VLDocument* document = target->document())
            stacksObservation_ = document->notificationCenter().addObserverForName(
                VLMorphTargetStacksDidChangeNotification, target, [this](const NSNotification&) {
                    YKLogVerbose("KVO: StacksContext");
                    updateStackMenu();
                });
}

// The comparison keeps an old item from erasing the pointer to a newer item of the same stack.
VLStackCollectionViewItem::~VLStackCollectionViewItem() {
    // The observation ends with the token; the stack forgets its item.
    if (stack_ && stack_->collectionViewItem() == this)
        stack_->setCollectionViewItem(nullptr);
}

void VLStackCollectionViewItem::updateStackMenu() {
    if (!menu_)
        return;
    YKLogVerbose("stack menu for {}", stack_->name());
    // The first item is the pull-down's title and stays.
    menu_->clear();
    QAction* title = menu_->addAction(localized(stack_->name()));
    title->setEnabled(false);
    button_->setText(title->text());
    // A `std::function` because the lambda calls itself for submenus, which a plain `auto` lambda
    // can't do by name. Its captures by reference are fine as it runs only within this method.
    const std::function<void(QMenu*, const std::vector<VLStackMenuEntry>&)> add =
        [&](QMenu* menu, const std::vector<VLStackMenuEntry>& entries) {
            for (const VLStackMenuEntry& entry : entries) {
                if (entry.kind == VLStackMenuEntry::Kind::separator) {
                    menu->addSeparator();
                    continue;
                }
                if (entry.kind == VLStackMenuEntry::Kind::submenu) {
                    add(menu->addMenu(localized(entry.titleKey)), entry.submenu);
                    continue;
                }
                QAction* action = menu->addAction(localized(entry.titleKey));
                action->setData(entry.tag);
                action->setProperty(kEntryProperty,
                                    QVariant::fromValue(EntryData{localized(entry.titleKey),
                                                                  entry.alternateKey.empty()
                                                                      ? QString()
                                                                      : localized(entry.alternateKey),
                                                                  entry.action}));
                // Copied because `entry` refers into a list that is gone by the time the user
                // picks something. The Shift state, in contrast, is read at that moment.
                const VLStackAction sent = entry.action;
                const int32_t tag = entry.tag;
                connect(action, &QAction::triggered, this, [this, sent, tag] {
                    VLPerformStackMenuAction(*stack_, sent, tag, currentModifierFlags());
                });
            }
        };
    add(menu_, VLStackMenuEntries(*stack_));
}

void VLStackCollectionViewItem::enableEntries() {
    const uint64_t flags = currentModifierFlags();
    // Covers the top level only; entries inside submenus are not validated here.
    for (QAction* action : menu_->actions()) {
        const QVariant data = action->property(kEntryProperty);
        if (data.canConvert<EntryData>())
            action->setEnabled(stack_->validateUserInterfaceItem(data.value<EntryData>().action, flags));
    }
}

// ---- collection ----

VLStackCollectionView::VLStackCollectionView(QWidget* parent) : QWidget(parent), layout_(new QHBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    // The stretch stays behind the items and takes up the spare width, so they sit together at the
    // leading edge.
    layout_->addStretch(1);
}

void VLStackCollectionView::setMorphTarget(VLMorphTarget* target) {
    // The old items go before new ones are made, so each clears its stack's pointer first and the
    // new item can then register itself, even when the same target is set again.
    for (VLStackCollectionViewItem* item : items_)
        delete item;
    items_.clear();
    if (!target)
        return;
    for (const auto& stack : target->stacks()) {
        auto* item = new VLStackCollectionViewItem(stack, this);
        // The count so far is the insertion position: the first item goes to 0 and the second to
        // 1, each pushing the stretch one place on.
        layout_->insertWidget(int(items_.size()), item);
        items_.push_back(item);
    }
}
