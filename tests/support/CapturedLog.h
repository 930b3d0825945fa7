#pragma once
#include "YKDebug.h"

#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

/// Collects the messages that reach the program's log, for tests that check what was logged.
class CapturedLog final : public spdlog::sinks::base_sink<std::mutex> {
public:
    /// The process's one collector, added to the log on first use.
    static std::shared_ptr<CapturedLog> shared() {
        static auto sink = [] {
            auto created = std::make_shared<CapturedLog>();
            YKDebugAddSink(created);
            return created;
        }();
        return sink;
    }
    /// The collector with whatever it held before dropped, so that a test sees only its own messages.
    static std::shared_ptr<CapturedLog> fresh() {
        auto sink = shared();
        sink->takeLines();
        sink->takeProblems();
        return sink;
    }
    /// The messages collected since the last call, oldest first.
    std::vector<std::string> takeLines() {
        std::lock_guard lock(mutex_);
        return std::exchange(lines_, {});
    }
    /// The warnings and errors among them, collected since the last call of this one.
    std::vector<std::string> takeProblems() {
        std::lock_guard lock(mutex_);
        return std::exchange(problems_, {});
    }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        lines_.emplace_back(message.payload.data(), message.payload.size());
        if (message.level >= spdlog::level::warn)
            problems_.emplace_back(message.payload.data(), message.payload.size());
    }
    void flush_() override {}

private:
    std::vector<std::string> lines_;
    std::vector<std::string> problems_;
};
