#pragma once
#include "YKTimeValue.h"

#include <cstdint>
#include <memory>

class NSUndoManager;
class VLMorphTarget;
class VLSmartPoint;
class YKTimebase;

/// What a control point asks of the curve that holds it. `VLCurve` implements it; a point keeps a plain,
/// non-owning pointer to it (the curve owns its points and outlives them, and clears the pointer of a point it
/// lets go). Every answer climbs the chain point -> curve -> morph target -> document.
class VLPointOwner {
public:
    virtual ~VLPointOwner() = default;

    /// The undo manager of the curve's document; nullptr when the curve belongs to no document yet.
    virtual NSUndoManager* undoManager() const = 0;
    /// Whether the curve is inside a manipulation (a drag): its points then register no undo of their own,
    /// the curve records the whole manipulation as one step.
    virtual bool isManipulating() const = 0;
    /// Called by a point after any change of its coordinates or keyframes.
    virtual void didChange() = 0;
    /// The document's editing time; the zero time without a document.
    virtual _YKTimeValue editingTime() const = 0;
    /// The document's render timebase; nullptr without a document.
    virtual std::shared_ptr<YKTimebase> renderTimebase() const = 0;
    /// The morph target that holds the curve; nullptr while the curve belongs to none.
    virtual VLMorphTarget* morphTarget() const = 0;
    /// A smart point inserted a keyframe on stack `stack` at editing time `time` while the document records;
    /// the curve keys its other points there too.
    virtual void didInsertKeyForPoint(VLSmartPoint* point, uint64_t stack, _YKTimeValue time) = 0;
};
