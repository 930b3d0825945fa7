#pragma once
#include <cstdint>
#include <vector>

/// A PNG file without a profile or an sRGB chunk may still say how its numbers are meant: a gamma (gAMA) and the
/// chromaticities of its primaries and white (cHRM). Picture viewers honour them; this makes the ICC profile they
/// amount to, so the picture goes through the same conversion to sRGB as one that embeds a profile.
struct YKPNGColourChunks {
    /// The file's gAMA: the power its numbers were encoded with (0.45455 for 1/2.2); 0 when it has none.
    double gamma = 0;
    /// Whether it has a cHRM chunk; then the x, y of white, red, green and blue.
    bool hasChromaticities = false;
    double white[2] = {}, red[2] = {}, green[2] = {}, blue[2] = {};
};

/// The profile of the chunks for a grey or a colour picture. A gamma of about 1/2.2 is taken for the sRGB curve
/// the writers mean by it, and missing primaries for sRGB's, so a file whose chunks amount to sRGB gets none
/// (empty), as does a file without either chunk. Chunks no profile can be made of (primaries on a line, a gamma
/// of 0) also give none.
std::vector<uint8_t> YKProfileOfPNGColourChunks(const YKPNGColourChunks& chunks, bool grey);
