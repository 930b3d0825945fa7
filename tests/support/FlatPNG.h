#pragma once
// PNG files of one colour written with libpng by the tests, with the chunks a test wants, in any size (the rows are
// written one at a time), and chunks put in as a careless writer would.
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

// A PNG of one colour (`pixel` holds 1 to 4 samples), with the chunks `chunks` adds before the rows are written.
inline void writeFlatPNG(const std::filesystem::path& path, int w, int h, const std::vector<uint8_t>& pixel,
                         const std::function<void(png_structp, png_infop)>& chunks = {}, bool interlaced = false) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    static constexpr int kColourTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                           PNG_COLOR_TYPE_RGB_ALPHA};
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, kColourTypes[pixel.size() - 1],
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Rows of one colour compress about as well unfiltered and at the fastest level: large pictures write quickly.
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    if (chunks)
        chunks(png, info);
    png_write_info(png, info);
    std::vector<uint8_t> row;
    for (int x = 0; x < w; ++x)
        row.insert(row.end(), pixel.begin(), pixel.end());
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < h; ++y)
            png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// The file with a chunk of `type` and `data` put right after its IHDR, as a writer that does not check it would.
inline void insertChunk(const std::filesystem::path& path, const char type[4], const std::vector<uint8_t>& data) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> chunk;
    for (int i = 3; i >= 0; --i)
        chunk.push_back(uint8_t(data.size() >> (8 * i)));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    const uLong crc = crc32(crc32(0, nullptr, 0), chunk.data() + 4, uInt(chunk.size() - 4));
    for (int i = 3; i >= 0; --i)
        chunk.push_back(uint8_t(crc >> (8 * i)));
    bytes.insert(bytes.begin() + 33, chunk.begin(), chunk.end()); // signature 8, IHDR 25
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
