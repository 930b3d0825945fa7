// Where a target's transitions lie and which pictures each joins: the default layout over the duration, and how
// the transitions a user shaped stay with their two pictures when pictures are added, removed or moved.
#include "VLMorphTarget.h"

#include "VLMorphTransition.h"
#include "VLStack.h"
#include "YKTimebase.h"

#include <algorithm>
#include <optional>
#include <utility>

std::vector<VLMorphTarget::TransitionSpan> VLMorphTarget::defaultMorphTransitionSpans(uint64_t pictures) {
    std::vector<TransitionSpan> spans;
    if (pictures < 2)
        return spans;
    const uint64_t m = pictures - 1;
    const _YKTimeValue start = startTime();
    const std::shared_ptr<YKTimebase> render = renderTimebase();
    // Bound k lies at k / m of the duration, each found from the duration itself and moved down onto a frame on
    // its own: bounds stepped from the one before lose a part of a frame each, which the last transition gathered
    // (29 transitions of 5 s at 24 frames a second were 28 of 4 frames and one of 8).
    const auto bound = [&](uint64_t k) {
        _YKTimeValue at = duration_;
        if (duration_.special == YKTimeSpecialNone)
            at.timeValue = static_cast<int64_t>(static_cast<__int128>(duration_.timeValue) * static_cast<__int128>(k) /
                                                static_cast<__int128>(m));
        const _YKTimeValue absolute = YKTimeValueAdd(start, at);
        return YKTimeValueSubtract(render ? render->timeLowerThanOrEqualToTime(absolute) : absolute, start);
    };
    _YKTimeValue from = YKTimeValueSubtract(start, start);
    for (uint64_t k = 0; k < m; ++k) {
        // The inner bounds fall on frames; the last transition ends with the target whatever the rounding left.
        const _YKTimeValue to = k + 1 == m ? duration_ : bound(k + 1);
        spans.emplace_back(from, to);
        from = to;
    }
    return spans;
}

std::shared_ptr<VLMorphTransition> VLMorphTarget::newTransition(const TransitionSpan& span) {
    // Timed before it joins the target: setting up a transition is no change of the document to tell or undo.
    auto transition = std::make_shared<VLMorphTransition>();
    transition->setStartTime(span.first);
    transition->setEndTime(span.second);
    transition->setMorphTarget(this);
    return transition;
}

std::shared_ptr<VLMorphTransition> VLMorphTarget::defaultWarpTransition() {
    auto transition = newTransition({YKTimeValueZero, duration_});
    // A target with several images does not warp by default; a single image's warp runs over the whole target.
    if (textures_.size() > 1)
        transition->setMotionChannelsToZero();
    return transition;
}

void VLMorphTarget::createTransitionsFromTextures() {
    morphTransitions_.clear();
    warpTransitions_.clear();
    if (textures_.empty())
        return;
    for (const TransitionSpan& span : defaultMorphTransitionSpans(textures_.size()))
        morphTransitions_.push_back(newTransition(span));
    warpTransitions_.push_back(defaultWarpTransition());
    updateTransitionNames();
}

// ---- keeping what joins the same two pictures ----------------------------------------------------------------

VLMorphTarget::PictureTransitions VLMorphTarget::pictureTransitions() const {
    PictureTransitions before{stacks_, morphTransitions_, warpTransitions_, textures_.size(), selectedTransition(), {}};
    for (uint64_t k = 0; k < stacks_.size(); ++k)
        before.placeOfStack.emplace(stacks_[k].get(), k);
    return before;
}

std::shared_ptr<VLMorphTransition> VLMorphTarget::PictureTransitions::joining(const VLStack* from,
                                                                              const VLStack* to) const {
    // Transition k went from picture k to picture k + 1; a list longer than the pictures (a damaged archive) joins
    // nothing with its extra transitions.
    const auto place = placeOfStack.find(from);
    if (place == placeOfStack.end())
        return nullptr;
    const uint64_t k = place->second;
    if (k < morphs.size() && k + 1 < pictures && k + 1 < stacks.size() && stacks[k + 1].get() == to)
        return morphs[k];
    return nullptr;
}

std::vector<std::shared_ptr<VLMorphTransition>>
VLMorphTarget::morphTransitionsJoining(const PictureTransitions& before, const std::vector<TransitionSpan>& spans) {
    std::vector<std::shared_ptr<VLMorphTransition>> laid;
    for (uint64_t k = 0; k < spans.size() && k + 1 < stacks_.size(); ++k) {
        std::shared_ptr<VLMorphTransition> transition = before.joining(stacks_[k].get(), stacks_[k + 1].get());
        if (!transition) {
            laid.push_back(newTransition(spans[k]));
            continue;
        }
        // Its keys lie in its own time, 0 to 1: they keep their places however long the transition now lasts.
        transition->setStartTime(spans[k].first);
        transition->setEndTime(spans[k].second);
        laid.push_back(std::move(transition));
    }
    return laid;
}

void VLMorphTarget::retimingTransitions(const std::function<void()>& retime) {
    ++transitionNoticesHeld_;
    struct Release {
        int& held;
        ~Release() { --held; }
    } release{transitionNoticesHeld_};
    retime();
}

namespace {

/// A time relative to the target's start in ticks of `scale`, or nothing for a time that is no ordinary one.
std::optional<__int128> ticksAt(_YKTimeValue time, int32_t scale) {
    if (time.special == YKTimeSpecialZero)
        return 0;
    if (time.special != YKTimeSpecialNone || time.timeScale <= 0)
        return std::nullopt;
    // Rounded down, as the time arithmetic converts scales.
    const __int128 scaled = static_cast<__int128>(time.timeValue) * scale;
    const __int128 ticks = scaled / time.timeScale;
    return ticks * time.timeScale > scaled ? ticks - 1 : ticks;
}

__int128 floorDivision(__int128 a, __int128 b) {
    const __int128 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

} // namespace

bool VLMorphTarget::liesAsByDefault(const std::vector<std::shared_ptr<VLMorphTransition>>& morphs) {
    const std::vector<TransitionSpan> spans = defaultMorphTransitionSpans(morphs.size() + 1);
    if (spans.size() != morphs.size())
        return false;
    for (std::size_t k = 0; k < spans.size(); ++k)
        if (YKT_NE(morphs[k]->startTime(), spans[k].first) || YKT_NE(morphs[k]->endTime(), spans[k].second))
            return false;
    return true;
}

std::vector<VLMorphTarget::TransitionSpan> VLMorphTarget::spansKeepingShares(const PictureTransitions& before) {
    // Each picture has a stretch of the old time line: from where the transition into it ends to where the one
    // out of it starts (a hold of the picture when they differ; the first picture's starts with the target, the
    // last's ends with it). The stretches, mapped onto the duration, give the transitions, each from the end of
    // one picture's stretch to the start of the next one's. A picture that stays keeps its stretch, so the
    // transitions and holds between pictures that stay keep their lengths beside each other; new pictures between
    // two that stay share the time of the transition they come into; a new picture at either end brings the
    // average length of a picture's stretch and transition with it; the time of a picture removed at an end
    // goes to all in proportion.
    const uint64_t n = textures_.size();
    const uint64_t oldCount = before.morphs.size();
    const int32_t scale = duration_.timeScale;
    if (n < 2 || oldCount == 0 || oldCount + 1 != before.pictures || duration_.special != YKTimeSpecialNone ||
        scale <= 0 || duration_.timeValue <= 0)
        return defaultMorphTransitionSpans(n);
    // Transitions lying as the default layout puts them stand for the exact even split, not for its bounds moved
    // down onto frames: places read from frames and mapped again lost a part of a frame at every picture added,
    // until after twenty or so the first transitions had none left. Places are counted in `unit`-ths of a tick.
    const bool even = liesAsByDefault(before.morphs);
    const __int128 unit = even ? static_cast<__int128>(oldCount) : 1;
    const __int128 length = duration_.timeValue;

    struct Stretch {
        __int128 arrive = 0, leave = 0;
        /// The times themselves, for bounds kept exactly.
        _YKTimeValue arriveTime = YKTimeValueZero, leaveTime = YKTimeValueZero;
    };
    std::vector<Stretch> old(before.pictures);
    for (uint64_t k = 0; k < before.pictures; ++k) {
        Stretch& stretch = old[k];
        stretch.arriveTime = k == 0 ? YKTimeValueZeroWithScale(scale) : before.morphs[k - 1]->endTime();
        stretch.leaveTime = k < oldCount ? before.morphs[k]->startTime() : duration_;
        if (k == 0 && YKT_LT(stretch.leaveTime, stretch.arriveTime))
            stretch.arriveTime = stretch.leaveTime;
        if (k == oldCount && YKT_GT(stretch.arriveTime, stretch.leaveTime))
            stretch.leaveTime = stretch.arriveTime;
        if (even) {
            stretch.arrive = stretch.leave = length * static_cast<__int128>(k);
        } else {
            const auto arrive = ticksAt(stretch.arriveTime, scale);
            const auto leave = ticksAt(stretch.leaveTime, scale);
            if (!arrive || !leave)
                return defaultMorphTransitionSpans(n);
            stretch.arrive = *arrive;
            stretch.leave = *leave;
        }
        if (stretch.leave < stretch.arrive || (k > 0 && stretch.arrive < old[k - 1].leave))
            return defaultMorphTransitionSpans(n);
    }
    const __int128 average = (old.back().leave - old.front().arrive) / static_cast<__int128>(oldCount);

    // The pictures that stay, in their new order, with their old stretches (adding and removing keep the order).
    std::vector<std::pair<uint64_t, uint64_t>> kept; // new index, old index
    for (uint64_t i = 0; i < n && i < stacks_.size(); ++i) {
        const auto found = before.placeOfStack.find(stacks_[i].get());
        if (found == before.placeOfStack.end() || found->second >= before.pictures)
            continue;
        if (!kept.empty() && found->second < kept.back().second)
            return defaultMorphTransitionSpans(n);
        kept.emplace_back(i, found->second);
    }
    if (kept.empty())
        return defaultMorphTransitionSpans(n);
    std::vector<Stretch> stretch(n);
    std::vector<bool> stayed(n, false);
    const auto at = [](__int128 place) {
        Stretch s;
        s.arrive = s.leave = place;
        return s;
    };
    for (uint64_t i = 0; i < kept.front().first; ++i)
        stretch[i] = at(old[kept.front().second].arrive - average * static_cast<__int128>(kept.front().first - i));
    for (std::size_t a = 0; a < kept.size(); ++a) {
        const auto [from, fromOld] = kept[a];
        stretch[from] = old[fromOld];
        stayed[from] = true;
        if (a + 1 == kept.size()) {
            for (uint64_t i = from + 1; i < n; ++i)
                stretch[i] = at(old[fromOld].leave + average * static_cast<__int128>(i - from));
            break;
        }
        const auto [to, toOld] = kept[a + 1];
        const __int128 leave = old[fromOld].leave;
        const __int128 gap = old[toOld].arrive - leave;
        for (uint64_t i = from + 1; i < to; ++i)
            stretch[i] = at(leave + floorDivision(gap * static_cast<__int128>(i - from), static_cast<__int128>(to - from)));
    }
    const __int128 front = stretch.front().arrive;
    const __int128 back = stretch.back().leave;
    const __int128 span = back - front;
    if (span <= 0)
        return defaultMorphTransitionSpans(n);

    // Mapped onto the duration. When the pictures at both ends stayed, so does the time line: the pictures that
    // stayed keep their very bounds, and only the new ones' fall on frames of their own.
    const bool sameTimeLine = stayed.front() && stayed.back() && front == 0 && back == length * unit;
    const _YKTimeValue start = startTime();
    const std::shared_ptr<YKTimebase> render = renderTimebase();
    const auto mapped = [&](__int128 place, bool keptPicture, _YKTimeValue exact) {
        if (sameTimeLine && keptPicture)
            return exact;
        if (place <= front)
            return YKTimeValueZeroWithScale(scale);
        if (place >= back)
            return duration_;
        const _YKTimeValue absolute = YKTimeValueAdd(
            start, YKTimeValueMake(scale, static_cast<int64_t>(floorDivision((place - front) * length, span))));
        return YKTimeValueSubtract(render ? render->timeLowerThanOrEqualToTime(absolute) : absolute, start);
    };
    std::vector<TransitionSpan> spans;
    _YKTimeValue bound = YKTimeValueZeroWithScale(scale);
    for (uint64_t k = 0; k + 1 < n; ++k) {
        // Never before the bound before.
        const _YKTimeValue from = YKTimeValueMax(bound, mapped(stretch[k].leave, stayed[k], stretch[k].leaveTime));
        bound = YKTimeValueMax(from, mapped(stretch[k + 1].arrive, stayed[k + 1], stretch[k + 1].arriveTime));
        spans.emplace_back(from, bound);
    }
    return spans;
}

void VLMorphTarget::layOutTransitionsKeeping(const PictureTransitions& before) {
    const std::vector<TransitionSpan> spans = spansKeepingShares(before);
    retimingTransitions([&] { morphTransitions_ = morphTransitionsJoining(before, spans); });
    // The warp transitions lie on the warp stack, between no two pictures: they stay as the user left them while
    // the target keeps several pictures. Going from one picture to several, or back, changes what the warp is
    // for (the whole animation of a single picture, nothing by default beside a morph): the warps of the case
    // left are set aside, and those of the case entered come back as the user left them, else its default.
    const bool several = textures_.size() > 1;
    const bool wasSeveral = before.pictures > 1;
    if (textures_.empty()) {
        warpTransitions_.clear();
    } else if (before.warps.empty()) {
        warpTransitions_ = {defaultWarpTransition()};
    } else if (several != wasSeveral) {
        (wasSeveral ? warpsOfSeveralPictures_ : warpsOfOnePicture_) = before.warps;
        auto& setAside = several ? warpsOfSeveralPictures_ : warpsOfOnePicture_;
        warpTransitions_ = setAside.empty() ? std::vector{defaultWarpTransition()} : std::exchange(setAside, {});
        // The layers may have changed while they were set aside.
        for (const auto& warp : warpTransitions_)
            warp->updateMotionChannels();
    } else {
        warpTransitions_ = before.warps;
    }
    updateTransitionNames();
    selectTransitionAgain(before.selected);
}

void VLMorphTarget::keepTransitionsOfMovedPictures(const PictureTransitions& before) {
    // A list that does not match the pictures (a damaged archive) keeps its places, as a move always did.
    if (before.morphs.size() + 1 != textures_.size())
        return;
    // The places in time stay where they are: only which two pictures meet in each changes. Read first, since a
    // transition taken to another place gets that place's times.
    std::vector<TransitionSpan> spans;
    for (const auto& transition : before.morphs)
        spans.emplace_back(transition->startTime(), transition->endTime());
    retimingTransitions([&] { morphTransitions_ = morphTransitionsJoining(before, spans); });
    updateTransitionNames();
    selectTransitionAgain(before.selected);
}

void VLMorphTarget::selectTransitionAgain(const std::shared_ptr<VLMorphTransition>& selected) {
    const auto list = transitions();
    if (selected && std::find(list.begin(), list.end(), selected) != list.end())
        setSelectedTransition(selected.get());
    else
        setSelectedTransition(nullptr);
}
