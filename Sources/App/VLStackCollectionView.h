#pragma once
#include "NSNotificationCenter.h"
#include "YKBackgroundView.h"

#include <QMenu>
#include <QWidget>

#include <memory>
#include <vector>

class QHBoxLayout;
class QToolButton;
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

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

/// One stack of the selected morph target, shown as a stamp with a pull-down menu of the stack's actions. The menu
/// is rebuilt whenever the target's list of stacks changes, for as long as the item lives.
class VLStackCollectionViewItem : public YKBackgroundView {
    Q_OBJECT
public:
    /// Without a stack: a plain item with no menu, background or observation.
    explicit VLStackCollectionViewItem(std::shared_ptr<VLStack> stack, QWidget* parent = nullptr);
    ~VLStackCollectionViewItem() override;

    const std::shared_ptr<VLStack>& stack() const { return stack_; }
    VLStackMenu* menu() const { return menu_; }
    QToolButton* pullDownButton() const { return button_; }
    /// Rebuilds the menu after its title item.
    void updateStackMenu();

private:
    void enableEntries();

    std::shared_ptr<VLStack> stack_;
    QToolButton* button_ = nullptr;
    VLStackMenu* menu_ = nullptr;
    NSNotificationObserverToken stacksObservation_;
};

/// The stacks of the selected morph target, one item each, side by side.
class VLStackCollectionView : public QWidget {
    Q_OBJECT
public:
    explicit VLStackCollectionView(QWidget* parent = nullptr);
    /// Shows the target's stacks; nullptr shows none.
    void setMorphTarget(VLMorphTarget* target);
    const std::vector<VLStackCollectionViewItem*>& items() const { return items_; }

private:
    QHBoxLayout* layout_;
    std::vector<VLStackCollectionViewItem*> items_;
};
