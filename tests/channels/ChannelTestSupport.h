#pragma once
#include "NSNotificationCenter.h"
#include "NSUndoManager.h"
#include "YKChannel.h"

#include <memory>

/// An owner that lends its channels an undo manager and counts its invalidations.
struct TestChannelOwner : YKChannelOwner {
    NSUndoManager* undoManager() const override { return &undo; }
    void invalidate() override { ++invalidations; }
    mutable NSUndoManager undo;
    int invalidations = 0;
};

/// Counts "YKM_ChannelChanged" posted by one channel while it lives.
class ChannelChangeCounter {
public:
    explicit ChannelChangeCounter(const YKChannel& channel)
        : token_(NSNotificationCenter::defaultCenter().addObserverForName(YKM_ChannelChanged, &channel,
                                                                          [this](const NSNotification&) { ++count; })) {
    }
    int count = 0;

private:
    NSNotificationObserverToken token_;
};

inline std::shared_ptr<YKTime> at(float seconds) {
    return YKTime::timeWithReal(seconds);
}
