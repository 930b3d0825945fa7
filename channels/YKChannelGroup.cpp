/*
 * Keeps a named list of channels in step with the back pointer each channel holds to its group.
 * Adding, replacing, removing, copying and decoding update both sides, and the destructor clears
 * the pointers that still name this group. The list shares ownership of its channels, so they can
 * live on after the group is gone.
 */
#include "YKChannelGroup.h"

#include "NSArray+YKDeepCopy.h"
#include "NSCoder.h"
#include "YKChannel.h"
#include "YKChannelSequentialCoding.h"

#include <algorithm>


YKChannelGroup::YKChannelGroup(std::string name) : name_(std::move(name)) {}

YKChannelGroup::~YKChannelGroup() {
    // Listed channels may outlive the group (others can hold them): leave them no dangling group.
    for (const auto& channel : channels_)
        if (channel && channel->channelGroup() == this)
            channel->setChannelGroup(nullptr);
}

void YKChannelGroup::addChannel(const std::shared_ptr<YKChannel>& channel) {
    if (!channel || channel->channelGroup() == this)
        return;
    // Leaving the old group comes first: its removeChannel clears the back pointer, which would
    // undo the assignment below if it ran later.
    if (YKChannelGroup* other = channel->channelGroup())
        other->removeChannel(channel);
    if (std::find(channels_.begin(), channels_.end(), channel) == channels_.end())
        channels_.push_back(channel);
    channel->setChannelGroup(this);
}

bool YKChannelGroup::replaceChannel(const std::shared_ptr<YKChannel>& channel,
                                    const std::shared_ptr<YKChannel>& replacement) {
    if (!channel || !replacement || channel == replacement || replacement->owner())
        return false;
    const auto found = std::find(channels_.begin(), channels_.end(), channel);
    if (found == channels_.end())
        return false;
    replacement->setChannelGroup(this);
    // The slot is overwritten last, so channel stays valid here even when the argument refers to
    // the slot itself.
    channel->setChannelGroup(nullptr);
    *found = replacement;
    return true;
}

void YKChannelGroup::removeChannel(const std::shared_ptr<YKChannel>& channel) {
    const auto found = std::find(channels_.begin(), channels_.end(), channel);
    if (found == channels_.end())
        return;
    channels_.erase(found);
    channel->setChannelGroup(nullptr);
}

void YKChannelGroup::removeAllChannels() {
    // Loops over a copy because removeChannel erases from channels_ and still uses its argument
    // after the erase.
    const auto listed = channels_;
    for (const auto& channel : listed)
        removeChannel(channel);
}

std::shared_ptr<YKChannelGroup> YKChannelGroup::copy() const {
    auto group = std::make_shared<YKChannelGroup>(name_);
    // addChannel, rather than a plain list assignment, points each copy at the new group.
    for (const auto& copied : tdDeepCopy(channels_))
        group->addChannel(copied);
    return group;
}

void YKChannelGroup::encodeWithCoder(NSCoder& coder) const {
    if (!coder.allowsKeyedCoding()) {
        // Name first, then channels: the order in which initWithCoder reads them back.
        YKEncodeSequentialString(coder, name_);
        YKEncodeSequentialArray(coder, channels_);
        return;
    }
    coder.encodeString(name_, "name");
    coder.encodeArray(channels_, "channels");
}

void YKChannelGroup::initWithCoder(NSCoder& coder) {
    if (coder.allowsKeyedCoding()) {
        name_ = coder.decodeString("name");
        channels_ = coder.decodeArrayOfClass<YKChannel>("channels");
    } else {
        const auto name = YKDecodeSequentialString(coder, "group name");
        // A nil name in the stream becomes the empty string.
        name_ = name ? name->value() : std::string();
        channels_ = YKDecodeSequentialArray<YKChannel>(coder, "group channels");
    }
    // The listed channels belong to this group whatever their own archived reference says.
    for (const auto& channel : channels_)
        channel->setChannelGroup(this);
}
