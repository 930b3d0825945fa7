#pragma once
#include "NSObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class YKChannel;
class YKChannelGroup;
class YKChannelOwner;
class YKTime;

/// The group index that names the ungrouped channels (-1 as an unsigned 32-bit number).
inline constexpr uint32_t YKUngroupedChannels = 0xFFFFFFFFu;

/// A container of ungrouped channels plus named groups of channels.
class YKChannelArray : public NSObject {
public:
    NS_OBJECT_CLASS(YKChannelArray, NSObject)

    YKChannelArray();
    ~YKChannelArray() override;

    /// Ungrouped channels plus the channels of every group.
    uint32_t channelCount() const;
    void addChannel(const std::shared_ptr<YKChannel>& channel);
    /// To the ungrouped list (YKUngroupedChannels) or to the group at that index; other indices do nothing.
    void addChannelToGroup(const std::shared_ptr<YKChannel>& channel, uint32_t group);
    /// False for the same object, a null argument, or a replacement that has an owner. An ungrouped channel is
    /// replaced in place; otherwise its group replaces it.
    bool replaceChannel(const std::shared_ptr<YKChannel>& channel, const std::shared_ptr<YKChannel>& replacement);

    /// The channel at `index` of the ungrouped list (group YKUngroupedChannels) or of the group at `group`;
    /// nullptr for indices out of range.
    std::shared_ptr<YKChannel> channelAtIndex(uint32_t index, uint32_t group) const;
    /// The indexed accessors below do nothing, or answer 0 or "", for indices out of range.
    void setChannelValue(float value, uint32_t index, uint32_t group, const YKTime& time);
    float getChannelValue(uint32_t index, uint32_t group, const YKTime& time) const;
    std::string getChannelName(uint32_t index, uint32_t group) const;

    /// The ungrouped channels followed by each group's channels, in group order.
    std::vector<std::shared_ptr<YKChannel>> channels() const;
    const std::vector<std::shared_ptr<YKChannel>>& ungroupedChannels() const { return channels_; }
    const std::vector<std::shared_ptr<YKChannelGroup>>& channelGroups() const { return channelGroups_; }
    uint32_t channelGroupCount() const { return static_cast<uint32_t>(channelGroups_.size()); }
    /// nullptr at or past the group count.
    std::shared_ptr<YKChannelGroup> channelGroupAtIndex(uint32_t index) const;
    void addGroupWithName(const std::string& name);
    void removeGroup(const std::shared_ptr<YKChannelGroup>& group);
    /// The first group of that name, or nullptr.
    std::shared_ptr<YKChannelGroup> groupWithName(const std::string& name) const;
    /// The index of the first group of that name, or -1.
    int32_t indexOfGroupNamed(const std::string& name) const;
    /// Sets the owner of every channel, grouped or not.
    void setChannelsOwner(YKChannelOwner* owner);
    bool dependsOnTime() const;

    /// Copies of every ungrouped channel and of every group.
    std::shared_ptr<YKChannelArray> copy() const;

    void encodeWithCoder(NSCoder& coder) const override;
    void initWithCoder(NSCoder& coder) override;

private:
    std::vector<std::shared_ptr<YKChannel>> channels_;
    std::vector<std::shared_ptr<YKChannelGroup>> channelGroups_;
};
