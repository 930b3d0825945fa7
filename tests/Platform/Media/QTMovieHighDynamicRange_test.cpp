// Movies in high dynamic range, as phones record by default (10-bit HEVC, HLG or PQ, BT.2020 primaries), come out
// as a player shows them on an ordinary screen: a shade or colour of the scene has the value an ordinary movie of
// it has, not the washed-out signal.
#include "QTMovie.h"

#include "MovieProbe.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using Colour = std::array<int, 3>; // sRGB, 0…255

// The patches of the test movie, left to right, each 16 pixels wide: as an ordinary movie shows them.
constexpr Colour kPatches[] = {{128, 128, 128}, {64, 64, 64}, {200, 80, 40}, {255, 255, 255}};
constexpr int kWidth = 64, kHeight = 32;

double srgbToLight(int value) {
    const double v = value / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// Light of BT.709 primaries in cd/m², with the ordinary movie's white at HDR reference white (203 cd/m²), in
// BT.2020 primaries.
std::array<double, 3> displayLight(const Colour& colour) {
    const double r = srgbToLight(colour[0]) * 203, g = srgbToLight(colour[1]) * 203, b = srgbToLight(colour[2]) * 203;
    return {0.6274 * r + 0.3293 * g + 0.0433 * b, 0.0691 * r + 0.9195 * g + 0.0114 * b,
            0.0164 * r + 0.0880 * g + 0.8956 * b};
}

double pqSignal(double luminance) {
    const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
    const double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    const double y = std::pow(luminance / 10000, m1);
    return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
}

double hlgSignal(double sceneLight) {
    const double a = 0.17883277, b = 1 - 4 * a, c = 0.55991073;
    return sceneLight <= 1.0 / 12 ? std::sqrt(3 * sceneLight) : a * std::log(12 * sceneLight - b) + c;
}

// The signal R' G' B' a camera records for the colour: PQ directly from the display light, HLG from the scene
// light that a 1000 cd/m² display shows as that light (system gamma 1.2).
std::array<double, 3> signalOf(const Colour& colour, bool pq) {
    const auto light = displayLight(colour);
    std::array<double, 3> signal{};
    if (pq) {
        for (int i = 0; i < 3; ++i)
            signal[size_t(i)] = pqSignal(light[size_t(i)]);
        return signal;
    }
    const double displayed = 0.2627 * light[0] + 0.6780 * light[1] + 0.0593 * light[2];
    const double scene = std::pow(displayed / 1000, 1 / 1.2);
    for (int i = 0; i < 3; ++i)
        signal[size_t(i)] = hlgSignal(light[size_t(i)] / 1000 / std::pow(scene, 0.2));
    return signal;
}

// The patches as 10-bit 4:2:0 Y'CbCr of video levels, BT.2020 non-constant luminance, one frame.
std::vector<uint16_t> patchFrame(bool pq) {
    std::vector<uint16_t> luma(size_t(kWidth) * kHeight), cb(luma.size() / 4), cr(luma.size() / 4);
    for (int patch = 0; patch < 4; ++patch) {
        const auto s = signalOf(kPatches[patch], pq);
        const double y = 0.2627 * s[0] + 0.6780 * s[1] + 0.0593 * s[2];
        const auto code = [](double v) { return uint16_t(std::lround(v)); };
        for (int row = 0; row < kHeight; ++row)
            for (int x = patch * 16; x < patch * 16 + 16; ++x) {
                luma[size_t(row) * kWidth + size_t(x)] = code(64 + 876 * y);
                if (row % 2 == 0 && x % 2 == 0) {
                    const size_t at = size_t(row / 2) * (kWidth / 2) + size_t(x / 2);
                    cb[at] = code(512 + 896 * (s[2] - y) / 1.8814);
                    cr[at] = code(512 + 896 * (s[0] - y) / 1.4746);
                }
            }
    }
    luma.insert(luma.end(), cb.begin(), cb.end());
    luma.insert(luma.end(), cr.begin(), cr.end());
    return luma;
}

/// A losslessly coded 10-bit HEVC movie of three frames of the patches, tagged as a phone tags its movies.
std::string makePatchMovie(const fs::path& folder, const fs::path& movie, bool pq) {
    const fs::path raw = folder / "patches.yuv";
    {
        std::ofstream out(raw, std::ios::binary);
        const auto frame = patchFrame(pq);
        for (int i = 0; i < 3; ++i)
            out.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size() * 2));
    }
    return MakeMovieWithFFmpeg(movie, "-f rawvideo -pix_fmt yuv420p10le -s " + std::to_string(kWidth) + "x" +
                                          std::to_string(kHeight) + " -r 10 -i " + ShellQuoted(raw) +
                                          " -c:v libx265 -x265-params lossless=1:log-level=error -pix_fmt "
                                          "yuv420p10le -tag:v hvc1 -color_primaries bt2020 -color_trc " +
                                          (pq ? "smpte2084" : "arib-std-b67") + " -colorspace bt2020nc");
}

} // namespace

TEST(QTMovieHighDynamicRange, ShadesAndColoursComeOutAsAnOrdinaryMovieShowsThem) {
    TestFolder folder("velora-hdr");
    for (const bool pq : {false, true}) {
        SCOPED_TRACE(pq ? "PQ" : "HLG");
        const fs::path path = folder.path() / (pq ? "pq.mov" : "hlg.mov");
        ASSERT_EQ(makePatchMovie(folder.path(), path, pq), "");
        ASSERT_EQ(ProbeMovie(path)["color_transfer"], pq ? "smpte2084" : "arib-std-b67");
        std::string error;
        const auto movie = QTMovie::movieWithFile(path, &error);
        ASSERT_TRUE(movie) << error;
        for (const QTTime time : {QTTime{0, 10}, QTTime{2, 10}}) {
            const auto frame = movie->frameImageAtTime(time, &error);
            ASSERT_TRUE(frame) << error;
            for (int patch = 0; patch < 4; ++patch) {
                SCOPED_TRACE(patch);
                const uint8_t* p = frame->rowAt(kHeight / 2) + 4 * (patch * 16 + 8); // A R G B
                EXPECT_EQ(p[0], 255) << "opaque";
                const Colour& expected = kPatches[patch];
                if (patch < 3) {
                    // Below the highlights: the ordinary movie's values.
                    for (int c = 0; c < 3; ++c)
                        EXPECT_NEAR(p[c + 1], expected[size_t(c)], 4) << "channel " << c;
                } else {
                    // White stays white, a little below the brightest the movie holds.
                    for (int c = 0; c < 3; ++c) {
                        EXPECT_GE(p[c + 1], 235) << "channel " << c;
                        EXPECT_NEAR(p[c + 1], p[1], 2) << "neutral";
                    }
                }
            }
        }
    }
}
