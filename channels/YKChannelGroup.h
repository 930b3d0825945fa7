#pragma once
#include "NSObject.h"

#include <memory>
#include <string>
#include <vector>

class YKChannel;

/// A named list of channels. Its own operations keep every listed channel's group pointing at it, and a
/// channel in at most one group.
class YKChannelGroup : public NSObject {
public:
    NS_OBJECT_CLASS(YKChannelGroup, NSObject)

    explicit YKChannelGroup(std::string name = "");
    ~YKChannelGroup() override;

    const std::string& name() const { return name_; }
    const std::vector<std::shared_ptr<YKChannel>>& channels() const { return channels_; }
    size_t count() const { return channels_.size(); }

    /// Moves the channel here from any other group and appends it once.
    void addChannel(const std::shared_ptr<YKChannel>& channel);
    /// Puts `replacement` at the place of `channel`. False when they are the same, either is null, the
    /// replacement already has an owner, or `channel` is not listed.
    bool replaceChannel(const std::shared_ptr<YKChannel>& channel, const std::shared_ptr<YKChannel>& replacement);
    /// Removes the channel if listed and clears its group.
    void removeChannel(const std::shared_ptr<YKChannel>& channel);
    void removeAllChannels();

    /// A group of the same name holding a copy of each channel.
    std::shared_ptr<YKChannelGroup> copy() const;

    void encodeWithCoder(NSCoder& coder) const override;
    void initWithCoder(NSCoder& coder) override;

private:
    std::vector<std::shared_ptr<YKChannel>> channels_;
    std::string name_;
};
