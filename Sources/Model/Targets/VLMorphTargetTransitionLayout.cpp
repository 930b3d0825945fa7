// Where a target's transitions lie and which pictures each joins: the default layout over the duration, and how
// the transitions a user shaped stay with their two pictures when pictures are added, removed or moved.
#include "VLMorphTarget.h"

#include "VLMorphTransition.h"
#include "VLStack.h"
#include "YKTimebase.h"

#include <algorithm>
#include <optional>
#include <utility>

std::vector<VLMorphTarget::TransitionSpan> VLMorphTarget::defaultMorphTransitionSpans() {
    std::vector<TransitionSpan> spans;
    const uint64_t n = textures_.size();
    if (n < 2)
        return spans;
    const uint64_t m = n - 1;
    const _YKTimeValue start = startTime();
    _YKTimeValue step = duration_;
    if (m >= 2)
        step.timeValue = duration_.timeValue / static_cast<int64_t>(m);
    const std::shared_ptr<YKTimebase> render = renderTimebase();
    _YKTimeValue current = start;
    for (uint64_t i = 0; i < m; ++i) {
        TransitionSpan span;
        span.first = YKTimeValueSubtract(current, start);
        const _YKTimeValue next = YKTimeValueAdd(current, step);
        current = render ? render->timeLowerThanOrEqualToTime(next) : next;
        // The inner bounds fall on frames; the last transition ends with the target whatever the rounding left.
        span.second = i == m - 1 ? duration_ : YKTimeValueSubtract(current, start);
        spans.push_back(span);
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
    for (const TransitionSpan& span : defaultMorphTransitionSpans())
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

std::vector<VLMorphTarget::TransitionSpan> VLMorphTarget::spansKeepingShares(const PictureTransitions& before) {
    // Each picture gets a place on the old time line, and the pictures' places, mapped onto the duration, are the
    // bounds between the transitions. A picture that stays keeps its place, so a transition between two that stay
    // keeps its length beside the others; new pictures between two that stay share the time of the transition
    // they come into; a new picture at either end brings the average length of the old transitions with it.
    const uint64_t n = textures_.size();
    const uint64_t oldCount = before.morphs.size();
    const int32_t scale = duration_.timeScale;
    if (n < 2 || oldCount == 0 || oldCount + 1 != before.pictures || duration_.special != YKTimeSpecialNone ||
        scale <= 0 || duration_.timeValue <= 0)
        return defaultMorphTransitionSpans();
    // Old picture k sits where transition k starts; the last where the last transition ends.
    std::vector<_YKTimeValue> oldTime(before.pictures);
    std::vector<__int128> oldPlace(before.pictures);
    for (uint64_t k = 0; k < before.pictures; ++k) {
        oldTime[k] = k < oldCount ? before.morphs[k]->startTime() : before.morphs.back()->endTime();
        const auto ticks = ticksAt(oldTime[k], scale);
        if (!ticks || (k > 0 && *ticks < oldPlace[k - 1]))
            return defaultMorphTransitionSpans();
        oldPlace[k] = *ticks;
    }
    const __int128 average = (oldPlace.back() - oldPlace.front()) / static_cast<__int128>(oldCount);

    // The pictures that stay, in their new order, with their old places (adding and removing keep the order).
    std::vector<std::pair<uint64_t, __int128>> kept; // new index, old place
    std::vector<std::optional<_YKTimeValue>> keptTime(n);
    for (uint64_t i = 0; i < n && i < stacks_.size(); ++i) {
        const auto found = before.placeOfStack.find(stacks_[i].get());
        if (found == before.placeOfStack.end() || found->second >= before.pictures)
            continue;
        if (!kept.empty() && oldPlace[found->second] < kept.back().second)
            return defaultMorphTransitionSpans();
        kept.emplace_back(i, oldPlace[found->second]);
        keptTime[i] = oldTime[found->second];
    }
    if (kept.empty())
        return defaultMorphTransitionSpans();
    std::vector<__int128> place(n);
    for (uint64_t i = 0; i < kept.front().first; ++i)
        place[i] = kept.front().second - average * static_cast<__int128>(kept.front().first - i);
    for (std::size_t a = 0; a < kept.size(); ++a) {
        const auto [from, fromPlace] = kept[a];
        place[from] = fromPlace;
        if (a + 1 == kept.size()) {
            for (uint64_t i = from + 1; i < n; ++i)
                place[i] = fromPlace + average * static_cast<__int128>(i - from);
            break;
        }
        const auto [to, toPlace] = kept[a + 1];
        for (uint64_t i = from + 1; i < to; ++i)
            place[i] = fromPlace + floorDivision((toPlace - fromPlace) * static_cast<__int128>(i - from),
                                                 static_cast<__int128>(to - from));
    }
    const __int128 span = place.back() - place.front();
    if (span <= 0)
        return defaultMorphTransitionSpans();

    // Mapped onto the duration. When the pictures at both ends stayed, so does the time line: the pictures that
    // stayed keep their very bounds, and only the new ones' fall on frames of their own.
    const __int128 length = duration_.timeValue;
    const bool sameTimeLine = place.front() == 0 && place.back() == length;
    const std::shared_ptr<YKTimebase> render = renderTimebase();
    std::vector<TransitionSpan> spans;
    _YKTimeValue bound = YKTimeValueZeroWithScale(scale);
    for (uint64_t k = 0; k + 1 < n; ++k) {
        TransitionSpan transition{bound, duration_};
        if (k + 2 < n) {
            _YKTimeValue at;
            if (sameTimeLine && keptTime[k + 1]) {
                at = *keptTime[k + 1];
            } else {
                at = YKTimeValueMake(scale, static_cast<int64_t>(
                                                floorDivision((place[k + 1] - place.front()) * length, span)));
                at = render ? render->timeLowerThanOrEqualToTime(at) : at;
            }
            // Never before the bound before.
            bound = YKTimeValueMax(bound, at);
            transition.second = bound;
        }
        spans.push_back(transition);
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
