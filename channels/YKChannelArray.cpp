/*
 * Holds channels in two places, a flat ungrouped list and a list of named groups, and lets callers
 * address either through an index and group pair. Reads and writes by index go through
 * channelAtIndex, which does the bounds checks. Work on the whole set, such as setting the owner,
 * runs over the flattened list that channels() builds. The archive methods write and read the two
 * lists in one fixed order, or under matching keys with a keyed coder.
 */
#include "YKChannelArray.h"

#include "NSArray+YKDeepCopy.h"
#include "NSCoder.h"
#include "YKChannel.h"
#include "YKChannelGroup.h"
#include "YKChannelSequentialCoding.h"

#include <algorithm>


YKChannelArray::YKChannelArray() = default;
YKChannelArray::~YKChannelArray() = default;

uint32_t YKChannelArray::channelCount() const {
    size_t count = channels_.size();
    for (const auto& group : channelGroups_)
        count += group->count();
    return static_cast<uint32_t>(count);
}

void YKChannelArray::addChannel(const std::shared_ptr<YKChannel>& channel) {
    // Null is dropped because setChannelsOwner and dependsOnTime dereference entries unchecked.
    // Duplicates are not: a channel added twice is listed and counted twice.
    if (channel)
        channels_.push_back(channel);
}

void YKChannelArray::addChannelToGroup(const std::shared_ptr<YKChannel>& channel, uint32_t group) {
    if (group == YKUngroupedChannels)
        addChannel(channel);
    else if (group < channelGroups_.size())
        channelGroups_[group]->addChannel(channel);
}

bool YKChannelArray::replaceChannel(const std::shared_ptr<YKChannel>& channel,
                                    const std::shared_ptr<YKChannel>& replacement) {
    if (!channel || !replacement || channel == replacement || replacement->owner())
        return false;
    const auto found = std::find(channels_.begin(), channels_.end(), channel);
    if (found != channels_.end()) {
        *found = replacement;
        return true;
    }
    // The group comes from the channel's own back pointer, not from a search of channelGroups_; it
    // answers false if it does not list the channel.
    if (YKChannelGroup* group = channel->channelGroup())
        return group->replaceChannel(channel, replacement);
    return false;
}

std::shared_ptr<YKChannel> YKChannelArray::channelAtIndex(uint32_t index, uint32_t group) const {
    const std::vector<std::shared_ptr<YKChannel>>* list = nullptr;
    if (group == YKUngroupedChannels)
        list = &channels_;
    else if (group < channelGroups_.size())
        list = &channelGroups_[group]->channels();
    // A group index past the end leaves list null, so this one test covers both bad indices.
    if (!list || index >= list->size())
        return nullptr;
    return (*list)[index];
}

void YKChannelArray::setChannelValue(float value, uint32_t index, uint32_t group, const YKTime& time) {
    if (auto channel = channelAtIndex(index, group))
        channel->setValue(value, time);
}

float YKChannelArray::getChannelValue(uint32_t index, uint32_t group, const YKTime& time) const {
    auto channel = channelAtIndex(index, group);
    return channel ? channel->valueForTime(time) : 0.0f;
}

std::string YKChannelArray::getChannelName(uint32_t index, uint32_t group) const {
    auto channel = channelAtIndex(index, group);
    return channel ? channel->name() : std::string();
}

std::vector<std::shared_ptr<YKChannel>> YKChannelArray::channels() const {
    // Starts from a copy, so callers can iterate the result while the lists themselves change.
    std::vector<std::shared_ptr<YKChannel>> all = channels_;
    for (const auto& group : channelGroups_)
        all.insert(all.end(), group->channels().begin(), group->channels().end());
    return all;
}

std::shared_ptr<YKChannelGroup> YKChannelArray::channelGroupAtIndex(uint32_t index) const {
    return index < channelGroups_.size() ? channelGroups_[index] : nullptr;
}

void YKChannelArray::addGroupWithName(const std::string& name) {
    // Names are not checked for duplicates; a second group of the same name can be reached by
    // index but not by groupWithName.
    channelGroups_.push_back(std::make_shared<YKChannelGroup>(name));
}

// Later groups move down one index, so group indices held by callers go stale: after removing
// group 0, the former group 1 answers to 0.
void YKChannelArray::removeGroup(const std::shared_ptr<YKChannelGroup>& group) {
    const auto found = std::find(channelGroups_.begin(), channelGroups_.end(), group);
    if (found != channelGroups_.end())
        channelGroups_.erase(found);
}

std::shared_ptr<YKChannelGroup> YKChannelArray::groupWithName(const std::string& name) const {
    const int32_t index = indexOfGroupNamed(name);
    return index < 0 ? nullptr : channelGroups_[static_cast<size_t>(index)];
}

int32_t YKChannelArray::indexOfGroupNamed(const std::string& name) const {
    for (size_t i = 0; i < channelGroups_.size(); ++i)
        if (channelGroups_[i]->name() == name)
            return static_cast<int32_t>(i);
    return -1;
}

void YKChannelArray::setChannelsOwner(YKChannelOwner* owner) {
    for (const auto& channel : channels())
        channel->setOwner(owner);
}

bool YKChannelArray::dependsOnTime() const {
    const auto all = channels();
    return std::any_of(all.begin(), all.end(), [](const auto& channel) { return channel->dependsOnTime(); });
}

std::shared_ptr<YKChannelArray> YKChannelArray::copy() const {
    auto array = std::make_shared<YKChannelArray>();
    array->channels_ = tdDeepCopy(channels_);
    array->channelGroups_ = tdDeepCopy(channelGroups_);
    return array;
}

void YKChannelArray::encodeWithCoder(NSCoder& coder) const {
    if (!coder.allowsKeyedCoding()) {
        // Without keys the order is the format: initWithCoder must read the ungrouped list first,
        // then the groups.
        YKEncodeSequentialArray(coder, channels_);
        YKEncodeSequentialArray(coder, channelGroups_);
        return;
    }
    coder.encodeArray(channels_, "channels");
    coder.encodeArray(channelGroups_, "channelGroups");
}

void YKChannelArray::initWithCoder(NSCoder& coder) {
    if (!coder.allowsKeyedCoding()) {
        // Version 0 streams hold the ungrouped channels only; other versions than 0 and 1 hold nothing.
        const int version = coder.versionForClassName("YKChannelArray");
        if (version == 0 || version == 1 || version < 0)
            channels_ = YKDecodeSequentialArray<YKChannel>(coder, "channels");
        // Groups are read only when the stream has them; decoding them from a version 0 stream
        // would consume the object that follows. A negative version is read like version 1, both
        // lists.
        if (version == 1 || version < 0)
            channelGroups_ = YKDecodeSequentialArray<YKChannelGroup>(coder, "channel groups");
        return;
    }
    channels_ = coder.decodeArrayOfClass<YKChannel>("channels");
    channelGroups_ = coder.decodeArrayOfClass<YKChannelGroup>("channelGroups");
}
