#pragma once
#include <cstdint>
#include <vector>

/// Brings the frames of a high-dynamic-range movie (as phones record by default: PQ or HLG, BT.2020 primaries)
/// into the program's working space, sRGB, as players show them on an ordinary screen: the signal is taken back
/// to light, the movie's reference white (203 cd/m², where HLG puts 75 % of its signal) becomes the working
/// space's white, the wide gamut is brought into BT.709's, and highlights above white are rolled off smoothly
/// into what remains below it, hue kept. Shades and colours up to about four fifths of white keep the values an
/// ordinary movie of the same scene has.
class QTMovieToneMap {
public:
    enum class Transfer { pq, hlg };

    /// `wideGamut`: the frames have BT.2020 primaries (else BT.709). `peakLuminance`: the brightest the movie holds,
    /// in cd/m²; 0 when the movie does not say (1000 is taken, HLG's nominal peak).
    QTMovieToneMap(Transfer transfer, bool wideGamut, double peakLuminance);

    bool sameAs(Transfer transfer, bool wideGamut, double peakLuminance) const {
        return transfer == transfer_ && wideGamut == wideGamut_ && peakLuminance == peakLuminance_;
    }

    /// Maps `count` pixels of 16-bit R G B A (native byte order, the signal as decoded) to 8-bit A R G B.
    void mapRow(const uint16_t* rgba, int count, uint8_t* argb) const;

private:
    Transfer transfer_;
    bool wideGamut_;
    double peakLuminance_;
    float peak_ = 1; // the brightest light, relative to reference white
    std::vector<float> toLight_;     // signal (top 12 bits) → light: PQ relative to reference white, HLG scene light
    std::vector<float> systemGamma_; // HLG: scene luminance (16 bits) → its power for the display's system gamma
    std::vector<uint8_t> toSignal_;  // light 0…1 → sRGB signal, in steps of 1/(size − 1)
};
