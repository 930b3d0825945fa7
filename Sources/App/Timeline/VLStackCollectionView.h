#pragma once
#include "NSNotificationCenter.h"
#include "YKBackgroundView.h"

#include <QMenu>
#include <QWidget>

#include <memory>
#include <vector>

class QToolButton;
class VLDocument;
class VLMorphTarget;
class VLStack;

/// A stack's pull-down menu. While it is open with Shift held, the entries that have an "_all" alternate show
/// that title; a chosen entry sends its action with the Shift state of that moment.
class VLStackMenu : public QMenu {
    Q_OBJECT
public:
    explicit VLStackMenu(QWidget* parent = nullptr) : QMenu(parent) {}
    /// Shows the alternate titles (Shift held) or the plain ones.
    void showAlternates(bool shift);
    /// Whether the alternate titles show: the Shift state the menu last saw (it has the keyboard while open).
    bool showsAlternates() const { return showsAlternates_; }

signals:
    /// Shift went down or up while the menu was open: the entries' states follow.
    void alternatesShown(bool shift);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool showsAlternates_ = false;
};

/// One stack of the selected morph target, shown as a stamp with a pull-down menu of the stack's actions. The menu
/// follows the target's list of stacks for as long as the item lives: a change marks it out of date, and it is
/// built again when it opens (or is asked for), so a target of many stacks does not rebuild every menu on every
/// change.
class VLStackCollectionViewItem : public YKBackgroundView {
    Q_OBJECT
public:
    /// Without a stack: a plain item with no menu, background or observation.
    explicit VLStackCollectionViewItem(std::shared_ptr<VLStack> stack, QWidget* parent = nullptr);
    ~VLStackCollectionViewItem() override;

    const std::shared_ptr<VLStack>& stack() const { return stack_; }
    /// The menu, brought up to date with the target's stacks; nullptr without a stack.
    VLStackMenu* menu();
    QToolButton* pullDownButton() const { return button_; }
    /// Rebuilds the menu after its title item.
    void updateStackMenu();

private:
    /// The target's stacks changed: the title follows the stack's name, the entries wait for the next opening.
    void stacksChanged();
    void enableEntries();
    /// The Shift bit as the stack's actions take it: held now, or seen by the open menu.
    uint64_t modifierFlags() const;

    std::shared_ptr<VLStack> stack_;
    QToolButton* button_ = nullptr;
    VLStackMenu* menu_ = nullptr;
    bool menuOutOfDate_ = true;
    NSNotificationObserverToken stacksObservation_;
};

/// The stacks of a morph target, one item each, top to bottom. In the document window the view stands in the
/// timeline's header column and follows the document's selected target, each item beside its stack's row (item i
/// lies where the timeline draws stack i, across the view's width).
class VLStackCollectionView : public QWidget {
    Q_OBJECT
public:
    explicit VLStackCollectionView(QWidget* parent = nullptr);
    ~VLStackCollectionView() override;
    /// Shows the target's stacks; nullptr shows none. An item is made only for a stack not shown yet: the items
    /// of the stacks that stay are kept (so an open menu survives a change that leaves its stack alone).
    void setMorphTarget(VLMorphTarget* target);
    VLMorphTarget* morphTarget() const { return target_; }
    /// Follows `document`'s selected target (nullptr: none): the items are rebuilt when the selection changes or
    /// that target's stacks do. The document must outlive the view or be detached first.
    void setDocument(VLDocument* document);
    const std::vector<VLStackCollectionViewItem*>& items() const { return items_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void followSelectedTarget();
    void placeItems();

    VLDocument* document_ = nullptr;
    VLMorphTarget* target_ = nullptr;
    std::vector<VLStackCollectionViewItem*> items_;
    std::vector<NSNotificationObserverToken> documentObservations_;
};
