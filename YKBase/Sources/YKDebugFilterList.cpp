/*
 * Keeps an ordered list of search texts and answers from it whether a log line is written and
 * which colour tag it gets. Three free functions turn process arguments, environment variables and
 * the argument domain of the user defaults into entries of the type add() takes; they touch no
 * list themselves. The entries and the flag that tells of tagged ones change together under one
 * mutex, which the queries take as well.
 */
#include "YKDebugFilterList.h"

#include "NSUserDefaults.h"

#include <cctype>

namespace {
// Must equal the number of entries the constructor makes. Entries are only ever appended, so a
// size of 2 means that no filter was given and a size of 3 or more turns filtering on.
constexpr std::size_t defaultEntryCount = 2;
const std::string logPrefix = "-Log";

// The cast matters: std::isspace() is undefined for negative values other than EOF, which bytes
// from 0x80 up give where char is signed.
bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
} // namespace

YKDebugFilterList::YKDebugFilterList() : entries_{{"ERROR", std::nullopt}, {"WARNING", std::nullopt}} {}

void YKDebugFilterList::add(YKDebugFilterEntry entry) {
    std::lock_guard lock(mutex_);
    if (entry.tags)
        usesColorTags_ = true;
    entries_.push_back(std::move(entry));
}

std::vector<YKDebugFilterEntry> YKDebugFilterList::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

bool YKDebugFilterList::usesColorTags() const {
    std::lock_guard lock(mutex_);
    return usesColorTags_;
}

bool YKDebugFilterList::passes(const std::string& text) const {
    std::lock_guard lock(mutex_);
    if (entries_.size() <= defaultEntryCount)
        return true;
    for (const auto& entry : entries_) {
        // A case-sensitive substring search. An empty search text would be found in every line,
        // which is why the parsers below refuse one; add() itself does not check.
        if (text.find(entry.search) != std::string::npos)
            return true;
    }
    return false;
}

std::optional<std::string> YKDebugFilterList::tagFor(const std::string& text) const {
    std::lock_guard lock(mutex_);
    if (entries_.size() <= defaultEntryCount)
        return std::nullopt;
    for (const auto& entry : entries_) {
        if (!entry.tags || text.find(entry.search) == std::string::npos)
            continue;
        // The first tagged match decides, so an earlier entry with empty tags keeps later entries
        // from colouring the line.
        if (entry.tags->empty())
            return std::nullopt;
        return entry.tags->front();
    }
    return std::nullopt;
}

std::optional<YKDebugFilterEntry> YKDebugFilterFromArgument(const std::string& argument) {
    if (argument.compare(0, logPrefix.size(), logPrefix) != 0)
        return std::nullopt;
    std::size_t position = logPrefix.size();
    while (position < argument.size() && isSpace(argument[position]))
        ++position;
    // For "-Log Morph=red" the position is 5 and the equals sign is at 10, so the search text is
    // the 5 characters "Morph".
    const std::size_t equals = argument.find('=', position);
    YKDebugFilterEntry entry;
    entry.search = argument.substr(position, equals == std::string::npos ? std::string::npos : equals - position);
    if (entry.search.empty())
        return std::nullopt;
    if (equals == std::string::npos)
        return entry;
    position = equals + 1;
    while (position < argument.size() && isSpace(argument[position]))
        ++position;
    std::size_t end = position;
    while (end < argument.size() && !isSpace(argument[end]))
        ++end;
    if (end == position)
        return entry; // "=" with nothing after it: no tags
    std::vector<std::string> tags;
    std::size_t start = position;
    // Without a further comma find() gives npos, the largest value, which also ends the loop. In
    // "red,blue x,y" the tags end at 8: the comma at 3 yields "red", the one at 10 lies beyond the
    // end, and "blue" is added after the loop.
    for (std::size_t comma; (comma = argument.find(',', start)) < end; start = comma + 1)
        tags.push_back(argument.substr(start, comma - start));
    tags.push_back(argument.substr(start, end - start));
    entry.tags = std::move(tags);
    return entry;
}

std::optional<YKDebugFilterEntry> YKDebugFilterFromEnvironment(const std::string& name, const std::string& value) {
    if (name.size() <= logPrefix.size() || name.compare(0, logPrefix.size(), logPrefix) != 0)
        return std::nullopt;
    YKDebugFilterEntry entry{name.substr(logPrefix.size()), std::vector<std::string>{}};
    if (!value.empty())
        entry.tags->push_back(value);
    return entry;
}

std::vector<YKDebugFilterEntry> YKDebugFiltersFromArgumentDomain(const NSUserDefaults& defaults) {
    std::vector<YKDebugFilterEntry> entries;
    for (const auto& [key, value] : defaults.argumentDomain()) {
        if (key.size() > 3 && key.compare(0, 3, "Log") == 0 && defaults.boolForKey(key))
            entries.push_back({key.substr(3), std::nullopt});
    }
    return entries;
}
