#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class NSUserDefaults;

/// One log filter: the text to look for, and optionally colour tags (only the first is used). `tags` present
/// but empty still counts as tagged.
struct YKDebugFilterEntry {
    std::string search;
    std::optional<std::vector<std::string>> tags;

    bool operator==(const YKDebugFilterEntry&) const = default;
};

/// The ordered list of log filters. It always starts with the entries "ERROR" and "WARNING", so with no filter
/// added every line passes, and once one is added, lines carrying those flag names still do. Thread-safe.
class YKDebugFilterList {
public:
    YKDebugFilterList();

    void add(YKDebugFilterEntry entry);
    std::vector<YKDebugFilterEntry> entries() const;
    /// Whether some entry carried tags, so untagged messages are looked up for a colour tag.
    bool usesColorTags() const;

    /// True when only the two defaults are present, else when some entry's search text occurs in `text`.
    bool passes(const std::string& text) const;
    /// The first tag of the first tagged entry whose search text occurs in `text`; nullopt when none matches
    /// or the matching entry's tags are empty.
    std::optional<std::string> tagFor(const std::string& text) const;

private:
    mutable std::recursive_mutex mutex_;
    std::vector<YKDebugFilterEntry> entries_;
    bool usesColorTags_ = false;
};

/// The filter of a process argument "-Log<search>[=<tag>,<tag>...]" (white space after "-Log" and after "="
/// skipped; the tags end at the next white space); nullopt for other arguments and for an empty search text.
std::optional<YKDebugFilterEntry> YKDebugFilterFromArgument(const std::string& argument);
/// The filter of an environment variable named "-Log<search>": no split, the whole value is the one tag (no
/// tags at all, but tagged, when the value is empty); nullopt when the name does not qualify.
std::optional<YKDebugFilterEntry> YKDebugFilterFromEnvironment(const std::string& name, const std::string& value);
/// The filters of command-line settings: every key "Log<search>" of the argument domain whose value reads as
/// YES ("-LogMorph YES") gives a filter without tags.
std::vector<YKDebugFilterEntry> YKDebugFiltersFromArgumentDomain(const NSUserDefaults& defaults);
