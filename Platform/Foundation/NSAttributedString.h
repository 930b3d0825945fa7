#pragma once
#include "NSColor.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// How a run of text looks: the font by family name and size in points, its weight and slant, and the colour of
/// the letters. The defaults are those of plain text: Helvetica, 12 points, upright, black.
struct NSTextAttributes {
    std::string fontFamily = "Helvetica";
    double pointSize = 12;
    bool bold = false;
    bool italic = false;
    NSColor color{0, 0, 0, 1};

    /// Equal fonts and equal colours (components and colour space).
    bool operator==(const NSTextAttributes& other) const;
};

/// Text with attributes over consecutive runs of it. The text is UTF-8 and is kept as it was given; the runs
/// cover it from the first byte to the last, one after the other, each with its own attributes. Built by
/// appending pieces; an empty piece adds no run.
class NSAttributedString {
public:
    /// `length` bytes of the string from `location`, all with `attributes`.
    struct Run {
        std::size_t location = 0;
        std::size_t length = 0;
        NSTextAttributes attributes;
    };

    NSAttributedString() = default;
    /// Plain text: the whole text in one run with `attributes` (the defaults unless given).
    explicit NSAttributedString(std::string_view text, const NSTextAttributes& attributes = {});

    /// Appends `text` as a run of its own with `attributes`.
    void appendString(std::string_view text, const NSTextAttributes& attributes = {});
    /// Appends the runs of `other`, each with its attributes.
    void appendAttributedString(const NSAttributedString& other);

    const std::string& string() const { return string_; }
    /// The length of the string in bytes.
    std::size_t length() const { return string_.size(); }
    const std::vector<Run>& runs() const { return runs_; }
    /// The part of the string that `run` covers.
    std::string_view textOfRun(const Run& run) const {
        return std::string_view(string_).substr(run.location, run.length);
    }

private:
    std::string string_;
    std::vector<Run> runs_;
};
