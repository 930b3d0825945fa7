/*
 * Drives a rolling log sink through real spdlog loggers and then inspects the files left on disk.
 * The loggers write bare messages, so file sizes can be worked out by hand, and a hand-moved clock
 * makes file ages exact. Limits are given as bytes per file, number of files kept and age of a
 * file. The first tests take one writer through size, age, restart and pruning; the later ones put
 * two sinks on one folder, where each has to take the other's writes and deletions into account.
 */
#include "YKRollingFileSink.h"

#include <spdlog/logger.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include <fmt/format.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
// Deletes what an earlier run left but does not create the folder, so in most tests the sink has
// to create it itself.
fs::path freshFolder(const std::string& name) {
    const fs::path folder = fs::path(std::getenv("HOME")) / "rolling" / name;
    fs::remove_all(folder);
    return folder;
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison.
std::string contents(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A clock the test moves by hand.
struct FakeClock {
    std::chrono::system_clock::time_point now = std::chrono::system_clock::from_time_t(1700000000);
    YKRollingFileSink::Clock function() {
        // Captures this, so the clock must outlive the sinks that use it; the tests declare it
        // before them.
        return [this] { return now; };
    }
};

std::shared_ptr<spdlog::logger> loggerFor(std::shared_ptr<YKRollingFileSink> sink) {
    auto logger = std::make_shared<spdlog::logger>("rolling-test", sink);
    // The pattern is the message alone. A timestamp or level would add bytes and upset the size
    // sums below.
    logger->set_pattern("%v");
    return logger;
}

const std::string line9 = "123456789"; // ten bytes with its line end
} // namespace

TEST(YKRollingFileSink, RollsAtTheSizeLimitAndKeepsAtMostTheFileCount) {
    const fs::path folder = freshFolder("size");
    FakeClock clock;
    // Three ten-byte lines fill a file. The age limit of 604800 s is seven days, and this clock
    // stands still, so size alone causes the rolls.
    auto sink =
        std::make_shared<YKRollingFileSink>(folder, "velora", YKRollingFileLimits{30, 3, 604800s}, clock.function());
    auto logger = loggerFor(sink);
    for (int i = 0; i < 3; ++i)
        logger->info(line9);
    ASSERT_EQ(sink->logFiles().size(), 1u) << "30 bytes fit exactly";
    logger->info(line9);
    ASSERT_EQ(sink->logFiles().size(), 2u);
    for (int i = 0; i < 20; ++i)
        logger->info(line9);

    const auto files = sink->logFiles();
    ASSERT_EQ(files.size(), 3u);
    // The list runs from oldest to newest, with the file being written last.
    EXPECT_EQ(files.back(), sink->currentFile());
    for (const auto& file : files) {
        EXPECT_LE(fs::file_size(file), 30u) << file;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(file.filename().string().rfind("velora ", 0), 0u) << file;
        EXPECT_EQ(file.extension(), ".log");
    }
    // 24 lines of ten bytes: eight full files, of which the newest three remain.
    EXPECT_EQ(contents(files.back()), line9 + "\n" + line9 + "\n" + line9 + "\n");
}

TEST(YKRollingFileSink, OversizedLineStillGetsWritten) {
    const fs::path folder = freshFolder("oversized");
    // Each ten-byte line exceeds the limit of 8 on its own. The first goes into the empty file
    // anyway and the second rolls, giving one line per file.
    auto sink = std::make_shared<YKRollingFileSink>(folder, "velora", YKRollingFileLimits{8, 3, 604800s});
    auto logger = loggerFor(sink);
    logger->info(line9);
    logger->info(line9);
    const auto files = sink->logFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(contents(files[0]), line9 + "\n");
    EXPECT_EQ(contents(files[1]), line9 + "\n");
}

TEST(YKRollingFileSink, RollsWhenTheFileGrowsOldAndContinuesAYoungOneAfterARestart) {
    const fs::path folder = freshFolder("age");
    FakeClock clock;
    {
        auto sink =
            std::make_shared<YKRollingFileSink>(folder, "velora", YKRollingFileLimits{1000, 3, 100s}, clock.function());
        auto logger = loggerFor(sink);
        logger->info("first");
        // The file is 99 s old at "second" and is kept. One more second makes it exactly 100 s
        // old, and "third" starts a new file: reaching the limit is enough to roll.
        clock.now += 99s;
        logger->info("second");
        EXPECT_EQ(sink->logFiles().size(), 1u);
        clock.now += 1s;
        logger->info("third");
        EXPECT_EQ(sink->logFiles().size(), 2u);
    }
    // The block's end destroyed the first sink, so the next one is a restart. The file holding
    // "third" is now 50 s old and still under the limit, so it is continued.
    clock.now += 50s;
    {
        auto sink =
            std::make_shared<YKRollingFileSink>(folder, "velora", YKRollingFileLimits{1000, 3, 100s}, clock.function());
        loggerFor(sink)->info("after restart");
        ASSERT_EQ(sink->logFiles().size(), 2u);
        EXPECT_EQ(contents(sink->currentFile()), "third\nafter restart\n");
    }
    // The same file is now 100 s old, though its last line is only 50 s old. Age counts from the
    // file's start, not from its last write or the restart.
    clock.now += 50s;
    {
        auto sink =
            std::make_shared<YKRollingFileSink>(folder, "velora", YKRollingFileLimits{1000, 3, 100s}, clock.function());
        loggerFor(sink)->info("too old to continue");
        EXPECT_EQ(sink->logFiles().size(), 3u);
        EXPECT_EQ(contents(sink->currentFile()), "too old to continue\n");
    }
}

TEST(YKRollingFileSink, LeavesForeignFilesAlone) {
    const fs::path folder = freshFolder("foreign");
    fs::create_directories(folder);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // sink first looks at the folder.
    std::ofstream(folder / "notes.txt") << "mine";
    // Shares the sink's prefix and extension, so those two alone must not be enough to mark a file
    // for pruning.
    std::ofstream(folder / "velora crash.log") << "mine too";
    // One line fills a file and one file is kept, so every line after the first rolls and prunes.
    auto sink = std::make_shared<YKRollingFileSink>(folder, "velora", YKRollingFileLimits{10, 1, 604800s});
    auto logger = loggerFor(sink);
    for (int i = 0; i < 5; ++i)
        logger->info(line9);
    EXPECT_EQ(sink->logFiles().size(), 1u);
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
    EXPECT_TRUE(fs::exists(folder / "velora crash.log"));
}

namespace {
std::vector<std::string> linesOf(const std::vector<fs::path>& files) {
    std::vector<std::string> lines;
    for (const auto& file : files) {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
    }
    return lines;
}
} // namespace

// The window and the command-line renderer log into the same folder at the same time: the second one to start
// continues the file the first one made.
TEST(YKRollingFileSink, TwoWritersAtOnceKeepEveryLineWhole) {
    const fs::path folder = freshFolder("two-writers");
    constexpr int linesEach = 3000;
    const std::string padding(60, '.');
    // Small files, so that both writers roll (and continue each other's files) while they write.
    const YKRollingFileLimits limits{16384, 10000, 604800s};
    // A line is 8 characters, 60 dots and a line end, 69 bytes, so 237 fit in a file. The 6000
    // lines need about 26 files, far below the 10000 kept, so pruning cannot remove a line.
    auto window = loggerFor(std::make_shared<YKRollingFileSink>(folder, "velora", limits));
    auto renderer = loggerFor(std::make_shared<YKRollingFileSink>(folder, "velora", limits));
    window->info("W {:05} {}", 0, padding);
    renderer->info("R {:05} {}", 0, padding);
    auto write = [&](const std::shared_ptr<spdlog::logger>& logger, char writer) {
        for (int i = 1; i < linesEach; ++i)
            logger->info("{} {:05} {}", writer, i, padding);
    };
    std::thread first(write, window, 'W');
    std::thread second(write, renderer, 'R');
    first.join();
    second.join();

    YKRollingFileSink reader(folder, "velora");
    const auto files = reader.logFiles();
    std::map<char, std::vector<int>> seen;
    for (const auto& line : linesOf(files)) {
        char writer = 0;
        int index = -1;
        char rest[128] = {};
        // The width 127 leaves room for the terminator in rest. The padding has no spaces, so one
        // %s takes all of it.
        ASSERT_EQ(std::sscanf(line.c_str(), "%c %5d %127s", &writer, &index, rest), 3) << line;
        // sscanf ignores whatever follows the third field; formatting the line again and comparing
        // catches such leftovers.
        ASSERT_EQ(line, fmt::format("{} {:05} {}", writer, index, padding)) << "a line broken by the other writer";
        seen[writer].push_back(index);
    }
    for (char writer : {'W', 'R'}) {
        auto& indexes = seen[writer];
        // The order between files is not under test. Once sorted, 3000 entries with i at place i
        // mean that no line was lost or doubled.
        std::sort(indexes.begin(), indexes.end());
        ASSERT_EQ(indexes.size(), size_t(linesEach)) << writer;
        for (int i = 0; i < linesEach; ++i)
            ASSERT_EQ(indexes[size_t(i)], i) << writer;
    }
    for (const auto& file : files)
        EXPECT_LE(fs::file_size(file), 16384u) << file;
}

TEST(YKRollingFileSink, AWriterHeedsWhatAnotherDidToTheFiles) {
    FakeClock clock;
    {
        // The size limit counts the other writer's lines too.
        const fs::path folder = freshFolder("shared-size");
        auto first = loggerFor(
            std::make_shared<YKRollingFileSink>(folder, "velora", YKRollingFileLimits{30, 5, 604800s}, clock.function()));
        auto second = loggerFor(
            std::make_shared<YKRollingFileSink>(folder, "velora", YKRollingFileLimits{30, 5, 604800s}, clock.function()));
        first->info(line9);
        second->info(line9); // continues the first one's file
        // Brings the shared file to 30 bytes. A writer counting only its own lines would see 20
        // here and wrongly fit the next one in.
        first->info(line9);
        first->info(line9); // 40 bytes would not fit
        YKRollingFileSink reader(folder, "velora");
        const auto files = reader.logFiles();
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(contents(files[0]), line9 + "\n" + line9 + "\n" + line9 + "\n");
        EXPECT_EQ(contents(files[1]), line9 + "\n");
    }
    {
        // A writer whose file the other pruned goes on in the newest file.
        const fs::path folder = freshFolder("shared-prune");
        auto first = loggerFor(
            std::make_shared<YKRollingFileSink>(folder, "velora", YKRollingFileLimits{10, 1, 604800s}, clock.function()));
        auto second = loggerFor(
            std::make_shared<YKRollingFileSink>(folder, "velora", YKRollingFileLimits{10, 1, 604800s}, clock.function()));
        first->info(line9);  // fills its file
        second->info("two"); // rolls, and keeps one file: the first writer's is deleted
        // "two" and "six" take four bytes each with their line ends, so the 8 bytes fit the limit
        // of 10 and no further roll happens.
        first->info("six");
        YKRollingFileSink reader(folder, "velora");
        const auto files = reader.logFiles();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(contents(files[0]), "two\nsix\n");
    }
}
