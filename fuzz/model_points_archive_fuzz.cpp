// Archives of the curve parts below the curve: point tracks, control points, layers, stacks and transitions, in
// keyed form and in the sequential form of the first document version. Each object read is then used the way
// the editor uses it: positions over time, a copy, a second archive.
#include "NSException.h"
#include "NSKeyedArchiver.h"
#include "NSKeyedUnarchiver.h"
#include "NSUnarchiver.h"
#include "VLLayer.h"
#include "VLMorphTransition.h"
#include "VLPointStack.h"
#include "VLSmartPoint.h"
#include "VLStack.h"
#include "YKKeyFramedChannel.h"
#include "VLModelArchivedClasses.h"

#include <cstdint>
#include <vector>

namespace {

void use(const NSObjectPtr& object) {
    const _YKTimeValue times[] = {YKTimeValueZero, YKTimeValueMake(1000, 500), YKTimeValueMake(24, 100),
                                  YKTimeValueUndefined, YKTimeValuePositiveInfinity};
    if (auto track = std::dynamic_pointer_cast<VLPointStack>(object)) {
        float location[2];
        for (const _YKTimeValue& t : times) {
            track->computeLocation(location, t);
            track->timeOfKeyframeAfter(t);
        }
        track->copy()->allKeyframes();
    } else if (auto point = std::dynamic_pointer_cast<VLPoint>(object)) {
        float coords[2];
        for (uint64_t which = 0; which < point->stackCount() && which < 64; ++which)
            for (const _YKTimeValue& t : times)
                point->getCoords(coords, static_cast<int64_t>(which), t);
        point->copy();
    } else if (auto transition = std::dynamic_pointer_cast<VLMorphTransition>(object)) {
        transition->blendChannel()->valueForTime(*YKTime::timeWithReal(0.5f));
        for (const auto& channel : transition->motionChannels())
            channel->valueForTime(*YKTime::timeWithReal(0.5f));
    } else if (auto stack = std::dynamic_pointer_cast<VLStack>(object)) {
        stack->stackTimeFromEditingTime(YKTimeValueMake(1000, 500));
    } else if (auto layer = std::dynamic_pointer_cast<VLLayer>(object)) {
        layer->name();
    }
    if (object)
        NSKeyedArchiver::archivedDataWithRootObject(object);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VLModelRegisterArchivedClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    try {
        use(NSKeyedUnarchiver::unarchiveObjectWithData(bytes));
    } catch (const NSException&) {
    }
    try {
        use(NSUnarchiver::unarchiveObjectWithData(bytes));
    } catch (const NSException&) {
    }
    return 0;
}
