/*
 * Runs a movie encoder end to end: frames are built in memory, encoded to a QuickTime file, and
 * the file is then read back with FFmpeg's tools, so the checks rest on what another reader sees.
 * The order of calls is prepareForInputFormat, beginEncoding, appendImage for each frame,
 * endEncoding. A call out of that order raises an NSException, while a bad frame, size or path
 * makes the call return false and fill the error string. The encoder keeps a running time that
 * accepted frames advance and refused ones leave alone. The tests share a fixture that supplies a
 * scratch folder, solid-colour frames and a helper that writes a whole movie.
 */
#include "PVVideoEncoder.h"

#include "MovieProbe.h"
#include "NSBitmapImageRep.h"
#include "NSDictionary.h"
#include "NSException.h"
#include "NSNumber.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <sstream>
#include <fstream>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// GoogleTest builds a new fixture object for each test, so no test sees the scratch folder object
// of another. Within one test the folder is shared, and the tests that count its entries depend on
// nothing else writing there.
class PVVideoEncoderTest : public ::testing::Test {
protected:

    // The tests below pin the values: 0 gives H.264, 1 gives ProRes 4444, and 2 is accepted here
    // and by prepareForInputFormat but raises in beginEncoding.
    static std::shared_ptr<NSDictionary> codecOption(int codec) {
        auto options = NSDictionary::make();
        options->setObject(NSNumber::numberWithInt(codec), "codec");
        return options;
    }

    // A frame filled with one colour, given as A, R, G, B, in the byte order of `pixelFormat`.
    struct Frame {
        std::vector<uint8_t> bytes;
        // Points into bytes and owns nothing, so the Frame must outlive each append that uses it.
        // Moving a Frame keeps the vector's storage and the pointer stays good; a copy's buffer
        // would still point at the original's bytes.
        PVPixelBuffer buffer;
    };
    static Frame solidFrame(int w, int h, std::array<uint8_t, 4> argb, uint32_t pixelFormat = PVPixelFormat32ARGB) {
        Frame f;
        // Rounds the row up to a multiple of 16 bytes. A width of 33 needs 132 bytes and gets 144,
        // which leaves 12 bytes of padding; a width of 16 needs 64 and gets no padding.
        const size_t rowBytes = (size_t(w) * 4 + 15) & ~size_t(15);
        f.bytes.assign(rowBytes * size_t(h), 0xEE); // row padding must not show
        // Alpha moves from first to last for RGBA: {255, 200, 100, 50} is stored as 200, 100, 50,
        // 255.
        const std::array<uint8_t, 4> pixel = pixelFormat == PVPixelFormat32ARGB
                                                 ? argb
                                                 : std::array<uint8_t, 4>{argb[1], argb[2], argb[3], argb[0]};
        // Steps by rowBytes, not by w * 4, so the 0xEE filler stays in the padding at the end of
        // each row.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::copy(pixel.begin(), pixel.end(), f.bytes.begin() + y * rowBytes + x * 4);
        f.buffer = {f.bytes.data(), w, h, rowBytes, pixelFormat};
        return f;
    }

    // Writes `count` frames of 1/24 s and ends the movie; returns the movie's path.
    fs::path writeMovie(const std::shared_ptr<NSDictionary>& options, int w, int h, int count,
                        std::array<uint8_t, 4> argb = {255, 200, 100, 50},
                        uint32_t pixelFormat = PVPixelFormat32ARGB) {
        // The name is fixed, so a second call in the same test replaces the first movie. Callers
        // must probe or decode one movie before they write the next.
        const fs::path movie = folder / "Morph.mov";
        PVVideoEncoder encoder;
        encoder.prepareForInputFormat(0, w, h, movie, options);
        // A non-empty start value shows that a successful beginEncoding clears the string; with an
        // empty one the check below would pass even if it were never written.
        std::string error = "untouched";
        // EXPECT is used throughout because GoogleTest's ASSERT macros return without a value and
        // so do not compile in a function that returns a path.
        EXPECT_TRUE(encoder.beginEncoding(&error)) << error;
        EXPECT_EQ(error, "");
        const Frame frame = solidFrame(w, h, argb, pixelFormat);
        for (int i = 0; i < count; ++i)
            EXPECT_TRUE(encoder.appendImage(frame.buffer, PVMediaTimeMake(1, 24), &error)) << error;
        EXPECT_TRUE(encoder.endEncoding(&error)) << error;
        return movie;
    }

    // Must stay declared before folder: members are initialised in declaration order, and folder
    // is a reference obtained from this object.
    TestFolder scratch{"velora-encoder"};
    const fs::path& folder = scratch.path();
};

// Checks what ffprobe reports for each way of choosing a codec. Size, frame count, duration and
// colour tags must come out the same whichever codec is used.
TEST_F(PVVideoEncoderTest, CodecsPixelFormatsFrameCountsDurationsAndColourTags) {
    struct Case {
        std::shared_ptr<NSDictionary> options;
        const char *codec, *pixelFormat, *tag;
    };
    // Null options, an empty dictionary and an explicit 0 must all lead to H.264, so the codec key
    // may be left out.
    const Case cases[] = {
        {nullptr, "h264", "yuv420p", "avc1"},
        {NSDictionary::make(), "h264", "yuv420p", "avc1"},
        {codecOption(0), "h264", "yuv420p", "avc1"},
        // ProRes 4444 with alpha; FFmpeg's decoder hands it out at 12 bits.
        {codecOption(1), "prores", "yuva444p12le", "ap4h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        const auto probe = ProbeMovie(writeMovie(c.options, 64, 48, 3));
        EXPECT_EQ(probe.at("codec_name"), c.codec);
        EXPECT_EQ(probe.at("pix_fmt"), c.pixelFormat);
        EXPECT_EQ(probe.at("codec_tag_string"), c.tag);
        EXPECT_EQ(probe.at("width"), "64");
        EXPECT_EQ(probe.at("height"), "48");
        EXPECT_EQ(probe.at("nb_read_frames"), "3");
        // Three frames of 1/24 s last 3 / 24 = 0.125 s. The probe returns text, hence the
        // conversion.
        EXPECT_NEAR(std::stod(probe.at("duration")), 0.125, 1e-6);
        // ffprobe gives a comma-separated list of names for this family of containers, so the test
        // searches for "mov" instead of comparing the whole string.
        EXPECT_NE(probe.at("format_name").find("mov"), std::string::npos);
        EXPECT_EQ(probe.at("color_space"), "bt709");
        EXPECT_EQ(probe.at("color_primaries"), "bt709");
        EXPECT_EQ(probe.at("color_transfer"), "bt709");
        // "tv" is ffprobe's word for limited range, where 8-bit luma runs from 16 to 235. A reader
        // that took it for full range would show washed-out contrast.
        EXPECT_EQ(probe.at("color_range"), "tv");
    }
}

// Follows currentTime from zero through each append, then checks that the times stored in the file
// agree with it.
TEST_F(PVVideoEncoderTest, FramesFollowEachOtherAtTheRunningTime) {
    const fs::path movie = folder / "times.mov";
    PVVideoEncoder encoder;
    encoder.prepareForInputFormat(0, 32, 32, movie, nullptr);
    ASSERT_TRUE(encoder.beginEncoding(nullptr));
    // Times are compared by value, since equal times may have different timescales, such as 3/24
    // and 75/600.
    EXPECT_EQ(PVMediaTimeCompare(encoder.currentTime(), PVMediaTimeMake(0, 1)), 0);
    const Frame frame = solidFrame(32, 32, {255, 10, 20, 30});
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(encoder.appendImage(frame.buffer, PVMediaTimeMake(1, 24), nullptr));
        // After i frames the running time is i/24: the end of the last frame, which is also where
        // the next one starts.
        EXPECT_EQ(PVMediaTimeCompare(encoder.currentTime(), PVMediaTimeMake(i, 24)), 0);
    }
    // A different timescale adds exactly: 3/24 + 1/25 = 99/600.
    ASSERT_TRUE(encoder.appendImage(frame.buffer, PVMediaTimeMake(1, 25), nullptr));
    // Over a common scale of 600 the sum is 75/600 + 24/600. Adding in ticks of 1/24 would have to
    // round the 1/25.
    EXPECT_EQ(PVMediaTimeCompare(encoder.currentTime(), PVMediaTimeMake(99, 600)), 0);
    ASSERT_TRUE(encoder.endEncoding(nullptr));

    const auto times = ProbeFrameTimes(movie);
    ASSERT_EQ(times.size(), 4u);
    // These are start times, so the fourth frame is at 3/24 and its own length of 1/25 s shows
    // only in the movie's duration, 99/600 = 0.165 s.
    const double expected[] = {0, 1 / 24.0, 2 / 24.0, 3 / 24.0};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(times[i], expected[i], 1e-4) << i;
    EXPECT_NEAR(std::stod(ProbeMovie(movie).at("duration")), 99 / 600.0, 1e-4);
}

// Frames of 1001/24000 s in ticks of 1/90000 s alternated 3753 and 3754 ticks: readers saw a rate that varies
// instead of 24000/1001. Each rate's frames must last the same whole number of ticks.
TEST_F(PVVideoEncoderTest, EveryFrameRateIsExactInTheMovie) {
    // One frame duration, ticks / scale seconds, with the rate and time base that ffprobe must
    // print for it.
    struct Case {
        int64_t ticks;
        int32_t scale;
        const char *rate, *timeBase;
    };
    // 1/90000 is kept where a frame fills whole ticks: 1001/30000 s is 3003 ticks, 1/24 s is 3750
    // and 1/25 s is 3600. 1001/24000 s would be 3753.75 ticks and 1001/60000 s 1501.5, so these
    // two take their own scale. 25/600 is 1/24 unreduced and must report the same rate.
    const Case cases[] = {{1001, 24000, "24000/1001", "1/24000"}, {1001, 30000, "30000/1001", "1/90000"},
                          {1001, 60000, "60000/1001", "1/60000"}, {1, 24, "24/1", "1/90000"},
                          {1, 25, "25/1", "1/90000"},             {25, 600, "24/1", "1/90000"}};
    const Frame frame = solidFrame(32, 16, {255, 40, 80, 120});
    for (const int codec : {0, 1})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "codec " << codec << ", " << c.ticks << "/" << c.scale);
            const fs::path movie = folder / "rate.mov";
            PVVideoEncoder encoder;
            encoder.prepareForInputFormat(0, 32, 16, movie, codecOption(codec));
            ASSERT_TRUE(encoder.beginEncoding(nullptr));
            for (int i = 0; i < 7; ++i)
                ASSERT_TRUE(encoder.appendImage(frame.buffer, PVMediaTimeMake(c.ticks, c.scale), nullptr));
            ASSERT_TRUE(encoder.endEncoding(nullptr));

            // noprint_wrappers drops the section lines, which leaves one key=value pair per line.
            // The expected text below relies on ffprobe printing the keys in this order.
            const std::string stream = CommandOutput(
                "ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate,avg_frame_rate,time_base,"
                "duration_ts -of default=noprint_wrappers=1 " + ShellQuoted(movie));
            const std::string expected = "r_frame_rate=" + std::string(c.rate) + "\navg_frame_rate=" + c.rate +
                                         "\ntime_base=" + c.timeBase + "\nduration_ts=";
            // Only the prefix is compared. It ends at "duration_ts=", so that key must be there
            // but its value is left open.
            EXPECT_EQ(stream.substr(0, expected.size()), expected) << stream;
            // Every packet lasts the same whole number of ticks, the last one included.
            const std::string durations = CommandOutput("ffprobe -v error -select_streams v:0 -show_entries "
                                                        "packet=duration -of csv=p=0 " + ShellQuoted(movie));
            // Each line holds one packet's duration. The set collapses equal values, so a size of
            // 1 means that all durations match, while packets counts the lines themselves; a set
            // alone could not tell seven packets from one.
            std::istringstream lines(durations);
            std::set<std::string> distinct;
            int packets = 0;
            for (std::string line; std::getline(lines, line); ++packets)
                distinct.insert(line);
            EXPECT_EQ(packets, 7);
            EXPECT_EQ(distinct.size(), 1u) << durations;
        }
}

// The top-level atoms of a QuickTime file, in file order.
std::vector<std::string> topLevelAtoms(const fs::path& movie) {
    // Walks the file from atom to atom by their sizes without reading the contents. An atom starts
    // with a 4-byte big-endian size, which counts the header too, and a 4-byte type.
    std::ifstream in(movie, std::ios::binary);
    std::vector<std::string> atoms;
    const uint64_t fileSize = fs::file_size(movie);
    uint64_t at = 0;
    // Stops when fewer than 8 bytes remain, as no atom header fits in them.
    while (at + 8 <= fileSize) {
        // 16 bytes cover the longer header form as well: size, type and the 64-bit size that may
        // follow.
        uint8_t header[16] = {};
        in.seekg(std::streamoff(at));
        in.read(reinterpret_cast<char*>(header), 16);
        // Built byte by byte so the result does not depend on the machine's byte order: 00 00 00
        // 14 gives 20. The casts to 64 bits keep the top byte from being shifted into an int's
        // sign bit.
        uint64_t size = uint64_t(header[0]) << 24 | uint64_t(header[1]) << 16 | uint64_t(header[2]) << 8 | header[3];
        // On its first pass the loop replaces the marker 1 with header[8]; the other seven bytes
        // are then shifted in behind it.
        if (size == 1) // a 64-bit size follows the type
            for (int i = 8; i < 16; ++i)
                size = i == 8 ? header[i] : size << 8 | header[i];
        else if (size == 0) // up to the end of the file
            size = fileSize - at;
        // The type has no terminating zero, so its length of 4 is passed explicitly.
        atoms.emplace_back(reinterpret_cast<const char*>(header + 4), 4);
        // A size below 8 cannot even cover the atom's own header. Stopping here keeps a damaged
        // file from sending the walk into the middle of a header.
        if (size < 8)
            break;
        at += size;
    }
    return atoms;
}

// The movie's header (moov) came after its frames (mdat): a player or browser had to have the whole file first.
TEST_F(PVVideoEncoderTest, TheMovieHeaderComesBeforeTheFrames) {
    for (const int codec : {0, 1}) {
        SCOPED_TRACE(codec);
        const auto atoms = topLevelAtoms(writeMovie(codecOption(codec), 64, 48, 5));
        const auto moov = std::find(atoms.begin(), atoms.end(), "moov");
        const auto mdat = std::find(atoms.begin(), atoms.end(), "mdat");
        // Both must be found before their order means anything: with mdat missing, find returns
        // end(), and moov would still compare as less.
        ASSERT_NE(moov, atoms.end());
        ASSERT_NE(mdat, atoms.end());
        EXPECT_LT(moov, mdat);
        EXPECT_EQ(atoms.front(), "ftyp");
    }
}

// Encodes one known colour with each layout and codec, then decodes to RGBA. Swapped channels or a
// wrong matrix would move the values well beyond the tolerance of 4, which leaves room for
// rounding and lossy coding.
TEST_F(PVVideoEncoderTest, ColoursSurviveInBothInputLayoutsAndProResKeepsAlpha) {
    // A colour away from the primaries: with the BT.601 matrix behind BT.709 tags it comes back visibly shifted.
    const std::array<uint8_t, 4> colour = {255, 200, 100, 50};
    for (const uint32_t layout : {uint32_t(PVPixelFormat32ARGB), uint32_t(PVPixelFormat32RGBA)}) {
        for (int codec : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "layout " << layout << ", codec " << codec);
            const auto rgba = DecodeMovieWithFFmpeg(writeMovie(codecOption(codec), 32, 16, 1, colour, layout), "rgba");
            ASSERT_EQ(rgba.size(), 32u * 16u * 4u);
            // Looks at two pixels: the first, and one in the middle. The frame has 2048 bytes in
            // rows of 128, so 1024 + 28 is column 7 of row 8.
            for (size_t i : {size_t(0), rgba.size() / 2 + 4 * 7}) {
                EXPECT_NEAR(rgba[i + 0], 200, 4);
                EXPECT_NEAR(rgba[i + 1], 100, 4);
                EXPECT_NEAR(rgba[i + 2], 50, 4);
            }
        }
    }
    // Half-transparent frames keep their alpha in ProRes 4444.
    const auto rgba = DecodeMovieWithFFmpeg(writeMovie(codecOption(1), 32, 16, 1, {128, 64, 64, 64}), "rgba");
    ASSERT_EQ(rgba.size(), 32u * 16u * 4u);
    // The input has alpha first, but in decoded RGBA it is every fourth byte, so index 3 and the
    // last byte are the alphas of the first and last pixels.
    EXPECT_NEAR(rgba[3], 128, 2);
    EXPECT_NEAR(rgba[rgba.size() - 1], 128, 2);
}

// Takes frames straight from bitmaps. An alpha-first and an alpha-last bitmap hold the same
// colour, so the two decoded frames must match although their bytes are ordered differently.
TEST_F(PVVideoEncoderTest, RenderedAndMatteBitmapsAreTakenInTheirOwnLayouts) {
    auto rendered = NSBitmapImageRep::alphaFirstBitmap(16, 8); // A R G B, rows padded to 16 bytes
    auto matte = std::make_shared<NSBitmapImageRep>(16, 8, 8, 4, true, false, NSCalibratedRGBColorSpace, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            // rowAt gives the start of each row, so the loop need not know how long a row is in
            // either bitmap.
            uint8_t* r = rendered->rowAt(y) + 4 * x;
            r[0] = 255, r[1] = 200, r[2] = 100, r[3] = 50;
            uint8_t* m = matte->rowAt(y) + 4 * x;
            m[0] = 200, m[1] = 100, m[2] = 50, m[3] = 255;
        }
    // One sample per pixel and no alpha: neither of the two accepted layouts fits.
    // PVPixelBufferWithBitmap reports this as pixel format 0 and leaves the refusal to
    // appendImage.
    const NSBitmapImageRep grey(16, 8, 8, 1, false, false, NSCalibratedWhiteColorSpace, 0);
    EXPECT_EQ(PVPixelBufferWithBitmap(*rendered).pixelFormat, uint32_t(PVPixelFormat32ARGB));
    EXPECT_EQ(PVPixelBufferWithBitmap(*matte).pixelFormat, uint32_t(PVPixelFormat32RGBA));
    EXPECT_EQ(PVPixelBufferWithBitmap(grey).pixelFormat, 0u);

    const fs::path movie = folder / "bitmaps.mov";
    PVVideoEncoder encoder;
    encoder.prepareForInputFormat(0, 16, 8, movie, nullptr);
    ASSERT_TRUE(encoder.beginEncoding(nullptr));
    std::string error;
    // The refusal must not spoil the movie: both appends below still succeed, and just two frames
    // come out.
    EXPECT_FALSE(encoder.appendImage(PVPixelBufferWithBitmap(grey), PVMediaTimeMake(1, 24), &error));
    ASSERT_TRUE(encoder.appendImage(PVPixelBufferWithBitmap(*rendered), PVMediaTimeMake(1, 24), &error)) << error;
    ASSERT_TRUE(encoder.appendImage(PVPixelBufferWithBitmap(*matte), PVMediaTimeMake(1, 24), &error)) << error;
    ASSERT_TRUE(encoder.endEncoding(&error)) << error;
    const auto rgba = DecodeMovieWithFFmpeg(movie, "rgba");
    ASSERT_EQ(rgba.size(), 2u * 16 * 8 * 4);
    for (size_t frame = 0; frame < 2; ++frame) {
        // Skips whole frames of 512 bytes, then goes to pixel 16 * 4 + 8, which is column 8 of row
        // 4, in the middle of the picture.
        const uint8_t* p = rgba.data() + frame * 16 * 8 * 4 + 4 * (16 * 4 + 8);
        EXPECT_NEAR(p[0], 200, 4) << frame;
        EXPECT_NEAR(p[1], 100, 4) << frame;
        EXPECT_NEAR(p[2], 50, 4) << frame;
    }
}

TEST_F(PVVideoEncoderTest, OddSizesAreEncoded) {
    // 4:2:0 H.264 needs even sizes: the odd edge is repeated; ProRes 4444 keeps the size as it is.
    struct Case {
        int codec, width, height;
        const char *codedWidth, *codedHeight;
    };
    // 33 x 17 grows to 34 x 18 in H.264, and 1 x 1 is the smallest case, where a single pixel must
    // fill all of 2 x 2.
    for (const Case& c : {Case{0, 33, 17, "34", "18"}, Case{0, 1, 1, "2", "2"}, Case{1, 33, 17, "33", "17"}}) {
        SCOPED_TRACE(testing::Message() << c.codec << ": " << c.width << " x " << c.height);
        const fs::path movie = writeMovie(codecOption(c.codec), c.width, c.height, 2, {255, 10, 200, 90});
        const auto probe = ProbeMovie(movie);
        EXPECT_EQ(probe.at("width"), c.codedWidth);
        EXPECT_EQ(probe.at("height"), c.codedHeight);
        EXPECT_EQ(probe.at("nb_read_frames"), "2");
        // The repeated edge has the frame's colour, not black or the row padding.
        const auto rgba = DecodeMovieWithFFmpeg(movie, "rgba");
        ASSERT_FALSE(rgba.empty());
        // The movie has two equal frames, so half the bytes is the end of the first and 4 less is
        // its bottom right pixel, the one made by repeating both edges. For 34 x 18 that is 2448 -
        // 4 = 2444. Padding read by mistake would show as 238, the helper's 0xEE.
        const size_t last = rgba.size() / 2 - 4;
        EXPECT_NEAR(rgba[last + 0], 10, 6);
        EXPECT_NEAR(rgba[last + 1], 200, 6);
        EXPECT_NEAR(rgba[last + 2], 90, 6);
    }
}

// The conversion's vector code reads rows in whole registers. A caller's frame may end exactly where readable
// memory ends (here a page that cannot be read follows the last row): narrow frames were read past that end.
TEST_F(PVVideoEncoderTest, NothingPastTheLastRowIsRead) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    struct Case {
        int codec, width, height;
    };
    for (const Case& c : {Case{0, 2, 2}, Case{0, 6, 4}, Case{0, 1, 3}, Case{0, 34, 4}, Case{1, 1, 1}, Case{1, 7, 3},
                          Case{1, 16, 2}, Case{1, 33, 5}})
        for (const uint32_t pixelFormat : {uint32_t(PVPixelFormat32ARGB), uint32_t(PVPixelFormat32RGBA)}) {
            SCOPED_TRACE(testing::Message() << c.codec << ": " << c.width << " x " << c.height << " " << pixelFormat);
            // Rows have no padding here, unlike those of solidFrame, so the last pixel's last byte
            // is also the last byte of the buffer.
            const size_t rowBytes = size_t(c.width) * 4, bytes = rowBytes * size_t(c.height);
            // Rounds up to whole pages, since protection works by the page. With pages of 4096
            // bytes, a 2 x 2 frame of 16 bytes needs one.
            const size_t readable = (bytes + page - 1) / page * page;
            void* mapping = mmap(nullptr, readable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            ASSERT_NE(mapping, MAP_FAILED);
            auto* region = static_cast<uint8_t*>(mapping);
            // Any access to this extra page faults and ends the test program, so even a one-byte
            // overrun cannot go unnoticed.
            ASSERT_EQ(mprotect(region + readable, page, PROT_NONE), 0);
            // Places the frame against the protected page: 16 bytes in a 4096-byte region start at
            // offset 4080.
            uint8_t* pixels = region + readable - bytes;
            std::memset(pixels, 0x80, bytes);

            PVVideoEncoder encoder;
            encoder.prepareForInputFormat(0, uint64_t(c.width), uint64_t(c.height), folder / "edge.mov",
                                          codecOption(c.codec));
            std::string error;
            ASSERT_TRUE(encoder.beginEncoding(&error)) << error;
            for (int i = 0; i < 2; ++i)
                EXPECT_TRUE(encoder.appendImage({pixels, c.width, c.height, rowBytes, pixelFormat},
                                                PVMediaTimeMake(1, 24), &error))
                    << error;
            EXPECT_TRUE(encoder.endEncoding(&error)) << error;
            // Unmaps the protected page too. This must stay after the appends, which are given a
            // pointer into the mapping.
            munmap(mapping, readable + page);
        }
}

// Misuse raises an exception instead of returning false. Both its name and its exact reason text
// are compared, so rewording a reason breaks this test.
TEST_F(PVVideoEncoderTest, ProgrammingErrorsRaiseTheirReasons) {
    const fs::path movie = folder / "m.mov";
    // Returning normally counts as a failure, and only NSException is caught; another type would
    // leave the lambda and be reported by GoogleTest.
    auto raisesWith = [](auto&& call, const std::string& name, const std::string& reason) {
        try {
            call();
            ADD_FAILURE() << "no exception, expected " << reason;
        } catch (const NSException& e) {
            EXPECT_EQ(e.name(), name);
            EXPECT_EQ(e.reason(), reason);
        }
    };
    // The refused empty path must not be stored: the beginEncoding that follows still finds no
    // output URL.
    PVVideoEncoder unprepared;
    raisesWith([&] { unprepared.prepareForInputFormat(0, 8, 8, fs::path(), nullptr); }, NSInvalidArgumentException,
               "fileURL == ((void *)0)");
    raisesWith([&] { unprepared.beginEncoding(nullptr); }, NSInternalInconsistencyException,
               "self.outputURL == ((void *)0)");

    PVVideoEncoder encoder;
    // Prepared but not begun. A second prepare is refused because the URL is set, and append and
    // end are refused because there is no writer yet.
    encoder.prepareForInputFormat(0, 8, 8, movie, nullptr);
    raisesWith([&] { encoder.prepareForInputFormat(0, 8, 8, movie, nullptr); }, NSInternalInconsistencyException,
               "self.outputURL != ((void *)0)");
    const Frame frame = solidFrame(8, 8, {255, 0, 0, 0});
    raisesWith([&] { encoder.appendImage(frame.buffer, PVMediaTimeMake(1, 24), nullptr); },
               NSInternalInconsistencyException, "self.writer == ((void *)0)");
    raisesWith([&] { encoder.endEncoding(nullptr); }, NSInternalInconsistencyException, "self.writer == ((void *)0)");

    // An unknown codec passes prepareForInputFormat and is noticed only in beginEncoding, before
    // any file exists at the movie's path.
    PVVideoEncoder unknownCodec;
    unknownCodec.prepareForInputFormat(0, 8, 8, movie, codecOption(2));
    raisesWith([&] { unknownCodec.beginEncoding(nullptr); }, "Not implemented", "1");
    EXPECT_FALSE(fs::exists(movie));
}

// Each refused frame must give a message and leave currentTime at 1/24, the end of the one good
// frame.
TEST_F(PVVideoEncoderTest, RefusedFramesAreReportedAndLeaveTheTimeWhereItWas) {
    const fs::path movie = folder / "refusals.mov";
    PVVideoEncoder encoder;
    encoder.prepareForInputFormat(0, 16, 16, movie, nullptr);
    ASSERT_TRUE(encoder.beginEncoding(nullptr));
    const Frame good = solidFrame(16, 16, {255, 1, 2, 3});
    ASSERT_TRUE(encoder.appendImage(good.buffer, PVMediaTimeMake(1, 24), nullptr));

    // Three separate reasons to refuse: 18 pixels wide where 16 were announced, a pixel format
    // that is neither ARGB nor RGBA, and rows of 60 bytes where 16 pixels need 64.
    Frame wrongSize = solidFrame(18, 16, {255, 1, 2, 3});
    Frame unknownLayout = solidFrame(16, 16, {255, 1, 2, 3});
    unknownLayout.buffer.pixelFormat = 24;
    Frame shortRows = solidFrame(16, 16, {255, 1, 2, 3});
    shortRows.buffer.bytesPerRow = 60;
    for (const PVPixelBuffer* refused : {&wrongSize.buffer, &unknownLayout.buffer, &shortRows.buffer}) {
        std::string error;
        EXPECT_FALSE(encoder.appendImage(*refused, PVMediaTimeMake(1, 24), &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(PVMediaTimeCompare(encoder.currentTime(), PVMediaTimeMake(1, 24)), 0);
    }
    std::string error;
    // The first frame already sits at time 0, and a frame must start later than the one before it,
    // so an equal time is refused as well.
    EXPECT_FALSE(encoder.appendImageAtTime(good.buffer, PVMediaTimeMake(0, 24), &error));
    EXPECT_NE(error.find("not after"), std::string::npos) << error;

    // The movie goes on after a refusal: the next frame takes the time the refused one would have had.
    ASSERT_TRUE(encoder.appendImage(good.buffer, PVMediaTimeMake(1, 24), nullptr));
    ASSERT_TRUE(encoder.endEncoding(nullptr));
    // Only the two good frames are in the file; none of the refused ones left a trace.
    EXPECT_EQ(ProbeMovie(movie).at("nb_read_frames"), "2");
}

TEST_F(PVVideoEncoderTest, AFailedStartKeepsNoWriterAndLeavesNoFile) {
    PVVideoEncoder encoder;
    // The parent folder does not exist, so the file cannot be created. That is reported by
    // beginEncoding; preparing does not fail.
    encoder.prepareForInputFormat(0, 16, 16, folder / "missing" / "m.mov", nullptr);
    std::string error;
    EXPECT_FALSE(encoder.beginEncoding(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(encoder.hasWriter());
    // After a failed start the encoder counts as not begun, so ending it is misuse and raises.
    EXPECT_THROW(encoder.endEncoding(nullptr), NSException);

    PVVideoEncoder empty;
    empty.prepareForInputFormat(0, 0, 16, folder / "empty.mov", nullptr);
    EXPECT_FALSE(empty.beginEncoding(&error));
    EXPECT_NE(error.find("size"), std::string::npos) << error;
    // Neither failed start may leave anything in the folder, a partly written file included.
    EXPECT_TRUE(fs::is_empty(folder));

    // A folder at the movie's path is refused before any frame is coded, and left as it was.
    const fs::path taken = folder / "Taken.mov";
    fs::create_directory(taken);
    PVVideoEncoder overFolder;
    overFolder.prepareForInputFormat(0, 16, 16, taken, nullptr);
    EXPECT_FALSE(overFolder.beginEncoding(&error));
    EXPECT_NE(error.find("folder"), std::string::npos) << error;
    EXPECT_FALSE(overFolder.hasWriter());
    EXPECT_TRUE(fs::is_directory(taken));
    // The one entry is the directory itself, so no working file was left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(PVVideoEncoderTest, TheMovieTakesItsNameOnlyWhenFinished) {
    const fs::path movie = folder / "Morph.mov";
    {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the encoder starts.
        std::ofstream(movie) << "an earlier export";
    }
    const Frame frame = solidFrame(16, 16, {255, 9, 9, 9});
    {
        // The inner scope is the point of this part: leaving it destroys the encoder between
        // append and end.
        PVVideoEncoder abandoned;
        abandoned.prepareForInputFormat(0, 16, 16, movie, codecOption(1));
        ASSERT_TRUE(abandoned.beginEncoding(nullptr));
        ASSERT_TRUE(abandoned.appendImage(frame.buffer, PVMediaTimeMake(1, 24), nullptr));
        // While encoding runs there are two entries: the earlier file and the encoder's unfinished
        // one, kept in the same folder under another name.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
    }
    // Destroyed without an end: the earlier file is untouched and nothing else is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    EXPECT_EQ(fs::file_size(movie), std::string("an earlier export").size());

    PVVideoEncoder encoder;
    encoder.prepareForInputFormat(0, 16, 16, movie, nullptr);
    ASSERT_TRUE(encoder.beginEncoding(nullptr));
    ASSERT_TRUE(encoder.appendImage(frame.buffer, PVMediaTimeMake(1, 24), nullptr));
    // Even after a frame has been appended, the old file is still in place; only endEncoding
    // replaces it.
    EXPECT_EQ(fs::file_size(movie), std::string("an earlier export").size());
    ASSERT_TRUE(encoder.endEncoding(nullptr));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    EXPECT_EQ(ProbeMovie(movie).at("nb_read_frames"), "1");
    // Other users must be able to read the finished movie. A working file created for its owner
    // alone, as mkstemp does, would fail here unless its permissions were widened.
    EXPECT_EQ(fs::status(movie).permissions() & fs::perms::others_read, fs::perms::others_read);
    // A finished encoder has no writer any more, so a second end raises just as one before the
    // start does.
    EXPECT_THROW(encoder.endEncoding(nullptr), NSException);
}

// Ending with no frames must count as success and still put a file at the path. Only its existence
// is checked, not what it contains.
TEST_F(PVVideoEncoderTest, AMovieWithoutFramesStillEnds) {
    const fs::path movie = folder / "none.mov";
    PVVideoEncoder encoder;
    encoder.prepareForInputFormat(0, 16, 16, movie, nullptr);
    ASSERT_TRUE(encoder.beginEncoding(nullptr));
    std::string error;
    EXPECT_TRUE(encoder.endEncoding(&error)) << error;
    EXPECT_TRUE(fs::exists(movie));
}

} // namespace
