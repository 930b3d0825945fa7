#pragma once

/// Lets a mouse drag become one undo step: between start and stop an adopter changes itself without
/// registering undo actions, and stop registers the net change as one step. Brackets do not nest.
class YKUndoProtocol {
public:
    virtual ~YKUndoProtocol() = default;
    virtual void startManipulating() = 0;
    virtual void stopManipulating() = 0;
    virtual bool isManipulating() const = 0;
};
