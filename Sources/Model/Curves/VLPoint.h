#pragma once
#include "NSGeometry.h"
#include "NSObject.h"
#include "YKChannel.h"
#include "YKTimeValue.h"

#include <cstdint>
#include <memory>
#include <vector>

class NSUndoManager;
class VLPointOwner;
class VLSmartPoint;

/// One vertex or Bezier handle of a curve in its simplest form: one position on the source image and one on the
/// destination image, in image coordinates normalised to the unit square. `which` selects the side: 0 the
/// source, any other value the destination. `VLSmartPoint` derives from it and keeps one keyframe track per
/// stack instead; only the oldest documents hold plain points, which a curve converts when it reads them.
///
/// Ownership: the curve owns its points (std::shared_ptr); the point's `curve()` is a plain back pointer that
/// the curve sets when it adopts the point and clears when it lets it go (it reads as null once a curve held by
/// a shared_ptr is gone, so a point kept alive by an undo action never reaches a freed curve). Without a curve the
/// owner-chain queries answer nullptr, false or the zero time and the setters register their undo on no manager.
class VLPoint : public NSObject {
public:
    NS_OBJECT_CLASS(VLPoint, NSObject)

    /// (0, 0) on both sides.
    VLPoint();
    /// The same pair on both sides.
    explicit VLPoint(const float coords[2]);
    /// Each pair goes through the side setter, so a subclass overriding them sees these calls.
    VLPoint(const float sourceCoords[2], const float destinationCoords[2]);
    ~VLPoint() override;

    // ---- owner chain ----
    VLPointOwner* curve() const { return curve_.get(); }
    void setCurve(VLPointOwner* curve);
    NSUndoManager* undoManager() const;
    bool isManipulating() const;
    /// Tells the curve that the point changed; nothing without a curve.
    virtual void didChange();
    _YKTimeValue editingTime() const;
    /// Whether the document of the curve's morph target records keyframes.
    bool isRecording() const;

    // ---- side access ----
    /// Side 0 sets the source pair, any other side the destination pair; the time is ignored here.
    virtual void setCoords(const float coords[2], int64_t which, _YKTimeValue time);
    virtual void getCoords(float coords[2], int64_t which, _YKTimeValue time) const;
    /// At the editing time (the zero time for a plain point).
    virtual void setCoords(const float coords[2], int64_t which);
    virtual void getCoords(float coords[2], int64_t which) const;
    /// Side `which` at `stackTime`, a time its curve has already mapped onto that stack: a curve reading all its
    /// points maps the time once instead of once a point. A plain point has no times and reads its pair.
    virtual void getCoordsAtStackTime(float coords[2], int64_t which, _YKTimeValue stackTime) const;
    void setSourceCoords(const float coords[2]) { setCoords(coords, 0); }
    void getSourceCoords(float coords[2]) const { getCoords(coords, 0); }
    void setDestinationCoords(const float coords[2]) { setCoords(coords, 1); }
    void getDestinationCoords(float coords[2]) const { getCoords(coords, 1); }
    /// The same pair on every side 0 ... stackCount - 1.
    void setAllCoords(const float coords[2]);
    /// The primitive setters: register the inverse (unless manipulating), store, `didChange`.
    virtual void setSourceXY(float x, float y);
    virtual void setDestinationXY(float x, float y);

    // ---- stacks (sides) ----
    /// 2 for a plain point.
    virtual uint64_t stackCount() const { return 2; }
    /// Removes the last stack or inserts new ones at the end until the count is `count`.
    void updateToStackCount(uint64_t count);
    virtual void insertNewStackAtIndex(uint64_t) {}
    virtual void removeStackAtIndex(uint64_t) {}
    virtual void moveStackFrom(int64_t, int64_t) {}
    virtual void reverseStacks() {}
    virtual bool isKeyframeWhich(int64_t) const { return false; }
    /// Whether track `which` holds a keyframe at `stackTime`, a time its curve has already mapped onto that
    /// stack (see getCoordsAtStackTime); a plain point has none.
    virtual bool isKeyframeAtStackTime(_YKTimeValue, int64_t) const { return false; }
    /// Copies the pair of side `from` to side `to`; nothing unless both are 0 or 1.
    virtual void duplicateStackFrom(uint64_t from, uint64_t to);

    /// A new plain point (always of this class) with the same pairs and no curve.
    virtual std::shared_ptr<VLPoint> copy() const;
    /// This point as a smart point; nullptr for a plain one (a cheaper question than a dynamic cast, asked of every
    /// point of a curve at every key).
    virtual VLSmartPoint* asSmartPoint() { return nullptr; }

    /// Keyed coders only: "VL_src0", "VL_src1", "VL_dst0", "VL_dst1". A sequential coder writes nothing.
    void encodeWithCoder(NSCoder& coder) const override;
    /// Keyed: the four floats (missing keys read 0). Sequential (the oldest documents): two arrays of two
    /// floats, the source pair then the destination pair.
    void initWithCoder(NSCoder& coder) override;

private:
    YKBackReference<VLPointOwner> curve_;
    float srcCoords_[2] = {0, 0};
    float dstCoords_[2] = {0, 0};
};

using VLPointArray = std::vector<std::shared_ptr<VLPoint>>;

/// The bounding box of the points' positions on side `which`, grown by `expand` on every side; the zero
/// rectangle for no points.
NSRect VLPointArrayBoundingBox(const VLPointArray& points, int64_t which, double expand = 0);
/// The mean position on side `which`, summed and divided in single precision; (0, 0) for no points.
void VLPointArrayGetBarycenter(const VLPointArray& points, float barycenter[2], int64_t which);
