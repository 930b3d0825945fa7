#pragma once
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include <functional>

/// A control that acts on a click and does nothing else with the mouse: a press sends its action (when it has
/// one) and the control's own mouse handling (selecting, editing, dragging) never runs. Keyboard focus comes
/// only through Tab.
template <class Control>
class YKClickToAct : public Control {
public:
    using Action = std::function<void(Control* sender)>;

    explicit YKClickToAct(QWidget* parent = nullptr) : Control(parent) { this->setFocusPolicy(Qt::TabFocus); }

    /// The target and action in one; an empty action makes clicks do nothing.
    void setAction(Action action) { action_ = std::move(action); }
    const Action& action() const { return action_; }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (action_)
            action_(this);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }

private:
    Action action_;
};

/// A text field that sends its action when clicked and is never edited or selected with the mouse.
class YKClickableTextField : public YKClickToAct<QLineEdit> {
public:
    using YKClickToAct::YKClickToAct;
};

/// An image view that sends its action when clicked.
class YKClickableImageView : public YKClickToAct<QLabel> {
public:
    using YKClickToAct::YKClickToAct;
};
