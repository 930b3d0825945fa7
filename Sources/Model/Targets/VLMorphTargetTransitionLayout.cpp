// Where a target's transitions lie and which pictures each joins: the default layout over the duration, and how
// the transitions a user shaped stay with their two pictures when pictures are added, removed or moved.
#include "VLMorphTarget.h"

#include "VLMorphTransition.h"
#include "VLStack.h"
#include "YKTimebase.h"

#include <algorithm>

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

void VLMorphTarget::layOutTransitionsKeeping(const PictureTransitions& before) {
    retimingTransitions([&] { morphTransitions_ = morphTransitionsJoining(before, defaultMorphTransitionSpans()); });
    // The warp transitions lie on the warp stack, between no two pictures: they stay as the user left them while
    // the target keeps several pictures. Going from one picture to several, or back, changes what the warp is
    // for (the whole animation of a single picture, nothing by default beside a morph): it starts from the
    // layout of the new case.
    const bool several = textures_.size() > 1;
    if (textures_.empty())
        warpTransitions_.clear();
    else if (before.warps.empty() || several != (before.pictures > 1))
        warpTransitions_ = {defaultWarpTransition()};
    else
        warpTransitions_ = before.warps;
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
