#pragma once
#include "../PaxBase/ArchiveForgery.h"
#include "NSKeyedArchiver.h"
#include "NSKeyedUnarchiver.h"
#include "NSObject.h"
#include "NSUndoManager.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLMorphTarget.h"
#include "VLPointOwner.h"
#include "VLSmartPoint.h"
#include "VLStack.h"
#include "YKTimebase.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

/// Stands in for the curve that holds points: it forwards the owner chain to its morph target and records the
/// keyframe insertions it hears of.
class TestCurve : public NSObject, public VLPointOwner {
public:
    explicit TestCurve(VLMorphTarget* target) : target_(target) {}

    NSUndoManager* undoManager() const override { return target_ ? target_->undoManager() : nullptr; }
    bool isManipulating() const override { return manipulating; }
    void didChange() override {
        ++changes;
        if (target_)
            target_->didChange();
    }
    _YKTimeValue editingTime() const override { return target_ ? target_->editingTime() : YKTimeValueZero; }
    std::shared_ptr<YKTimebase> renderTimebase() const override {
        return target_ ? target_->renderTimebase() : nullptr;
    }
    VLMorphTarget* morphTarget() const override { return target_; }
    void didInsertKeyForPoint(VLSmartPoint*, uint64_t stack, _YKTimeValue time) override {
        insertedKeys.emplace_back(stack, time);
    }

    bool manipulating = false;
    int changes = 0;
    std::vector<std::tuple<uint64_t, _YKTimeValue>> insertedKeys;

private:
    VLMorphTarget* target_;
};

/// A document whose selected target has `textures` still images, so it has textures + 1 stacks, the last the
/// warp stack (made animated, so its times run on the document's 1/24 s render timebase).
struct ModelFixture {
    explicit ModelFixture(int textures = 1) {
        target = document.selectedMorphTarget();
        // The tests count their own pictures: the placeholder of the new target goes first.
        undo()->disableUndoRegistration();
        while (target->textureCount() > 0)
            target->removeObjectFromTexturesAtIndex(0);
        undo()->enableUndoRegistration();
        for (int i = 0; i < textures; ++i)
            target->addTexture(std::make_shared<PMTexture>());
        target->warpStack()->setAnimated(true);
        curve = std::make_shared<TestCurve>(target);
        undo()->removeAllActions();
    }
    NSUndoManager* undo() const { return document.undoManager(); }
    /// A point of the curve with one keyframe per stack at the editing time.
    std::shared_ptr<VLSmartPoint> point(float x, float y) {
        const float coords[2] = {x, y};
        auto made = std::make_shared<VLSmartPoint>(coords, target->stackCount(), curve.get());
        undo()->removeAllActions();
        curve->insertedKeys.clear();
        return made;
    }

    VLDocument document;
    VLMorphTarget* target = nullptr;
    std::shared_ptr<TestCurve> curve;
};

/// A movie as the model sees it: a picture (or none) with frame times of 1/24 s, so its stack has times of its
/// own where a still picture's stack has one.
class StandInMovieTexture : public PMTexture {
public:
    explicit StandInMovieTexture(std::shared_ptr<NSBitmapImageRep> rep = nullptr) {
        if (rep)
            setImageRep(std::move(rep));
        setTimebase(YKTimebase::timebaseWithPeriod(YKTimeValueMake(24000, 1000)));
    }
    bool isMovieTexture() const override { return true; }
};

/// A polygon appended to `target` with one vertex (three coincident points) at each position on every stack; the
/// undo history is emptied afterwards, so a test's own edit is the first step.
inline std::shared_ptr<VLCurve> addTestPolygon(VLMorphTarget& target,
                                               std::initializer_list<std::array<float, 2>> vertices) {
    auto curve = target.curveAtIndex(static_cast<int64_t>(target.addCurve()));
    for (const auto& v : vertices)
        curve->addPointWithCoords(v.data());
    if (NSUndoManager* undo = target.undoManager())
        undo->removeAllActions();
    return curve;
}

/// Where point `point` of `curve` lies on stack `stack` at the editing time.
inline std::array<float, 2> pointCoords(const VLCurve& curve, uint64_t point, int64_t stack) {
    std::array<float, 2> c{};
    curve.pointAtIndex(point)->getCoords(c.data(), stack);
    return c;
}

inline std::vector<uint8_t> archived(const NSObjectPtr& object) {
    return NSKeyedArchiver::archivedDataWithRootObject(object);
}

template <class T> std::shared_ptr<T> unarchived(const std::vector<uint8_t>& bytes) {
    return NSKeyedUnarchiver::unarchiveObjectOfClassWithData<T>(bytes);
}

inline _YKTimeValue seconds(double s) {
    return YKTimeValueMakeWithSeconds(24000, s);
}
