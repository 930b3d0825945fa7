/*
 * Decodes a WebP file held in memory into a bitmap and hands back its embedded colour profile
 * beside it, without applying it. The signature and the header are checked first, then still
 * pictures are decoded by libwebp straight into the bitmap's rows, while animations go through its
 * animation decoder and are copied from that decoder's canvas. Both paths check the decoded size
 * before asking for a bitmap, and both take the caller's old bitmap when it fits.
 */
#include "YKWebPReader.h"

#include "YKDecodedSizeLimit.h"

#include <cstring>
#include <webp/decode.h>
#include <webp/demux.h>

namespace {

void setError(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
}

// A use count of 2 leaves room for this parameter and one holder outside; a bitmap shared more
// widely is not overwritten. The row length must also be the packed one, so 100 opaque pixels need
// rows of exactly 300 bytes.
std::shared_ptr<NSBitmapImageRep> bitmapFor(int width, int height, bool alpha,
                                            std::shared_ptr<NSBitmapImageRep> reuse) {
    const int samples = alpha ? 4 : 3;
    const uint32_t format = alpha ? uint32_t(NSAlphaNonpremultipliedBitmapFormat) : 0u;
    const size_t packedRow = size_t(width) * size_t(samples);
    if (reuse && reuse.use_count() <= 2 && reuse->hasLayout(width, height, 8, samples, format, packedRow))
        return reuse;
    return std::make_shared<NSBitmapImageRep>(width, height, 8, samples, alpha, false, NSCalibratedRGBColorSpace,
                                              format);
}

// The first frame of an animation, as its canvas shows it.
std::shared_ptr<NSBitmapImageRep> firstFrame(const WebPData& webp, std::shared_ptr<NSBitmapImageRep> reuse,
                                             std::string* error) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) {
        setError(error, "the WebP decoder cannot be set up");
        return nullptr;
    }
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(WebPAnimDecoderNew(&webp, &options),
                                                                         WebPAnimDecoderDelete);
    WebPAnimInfo info;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info) || info.canvas_width == 0 ||
        info.canvas_height == 0) {
        setError(error, "damaged WebP animation");
        return nullptr;
    }
    if (!YKDecodedSizeFits(info.canvas_width, info.canvas_height, 4, error))
        return nullptr;
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    // The canvas belongs to the decoder, so its pixels are copied out below before the decoder is
    // deleted on return.
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || !canvas) {
        setError(error, "the first frame of the WebP animation cannot be decoded");
        return nullptr;
    }
    auto rep = bitmapFor(int(info.canvas_width), int(info.canvas_height), true, std::move(reuse));
    // Canvas rows are packed at four bytes a pixel; the bitmap's rows are found through rowAt, so
    // the two pitches need not agree.
    for (uint32_t y = 0; y < info.canvas_height; ++y)
        std::memcpy(rep->rowAt(int(y)), canvas + size_t(y) * info.canvas_width * 4, size_t(info.canvas_width) * 4);
    return rep;
}

std::vector<uint8_t> iccProfileOf(const WebPData& webp) {
    std::vector<uint8_t> profile;
    WebPDemuxer* demux = WebPDemux(&webp);
    if (!demux)
        return profile;
    WebPChunkIterator chunk;
    if ((WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) && WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
        // The chunk points into the file's own bytes; the copy lets the profile outlive them. The
        // iterator is released before its demuxer is deleted.
        profile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demux);
    return profile;
}

} // namespace

bool YKIsWebPSignature(const uint8_t* bytes, size_t count) {
    // The length test comes first so that short input is never read past its end. Bytes 4 to 7
    // hold the length and are not compared.
    return count >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WEBP", 4) == 0;
}

YKWebPPicture YKDecodeWebP(const uint8_t* data, size_t size, std::shared_ptr<NSBitmapImageRep> reuse,
                           std::string* error) {
    YKWebPPicture picture;
    WebPBitstreamFeatures features;
    // libwebp also accepts bare VP8 data without the RIFF wrapper, so the signature is tested
    // separately.
    if (!data || !YKIsWebPSignature(data, size) || WebPGetFeatures(data, size, &features) != VP8_STATUS_OK ||
        features.width <= 0 || features.height <= 0) {
        setError(error, "damaged WebP file");
        return picture;
    }
    const WebPData webp{data, size};
    if (features.has_animation) {
        picture.bitmap = firstFrame(webp, std::move(reuse), error);
    } else {
        if (!YKDecodedSizeFits(features.width, features.height, features.has_alpha ? 4 : 3, error))
            return picture;
        auto rep = bitmapFor(features.width, features.height, features.has_alpha, std::move(reuse));
        const size_t bytes = rep->bytesPerRow() * size_t(rep->pixelsHigh());
        const int stride = int(rep->bytesPerRow());
        const uint8_t* decoded = features.has_alpha
                                     ? WebPDecodeRGBAInto(data, size, rep->bitmapData(), bytes, stride)
                                     : WebPDecodeRGBInto(data, size, rep->bitmapData(), bytes, stride);
        // A reused bitmap may already be partly overwritten when decoding fails, so its former
        // picture cannot be counted on.
        if (!decoded) {
            setError(error, "damaged WebP file: its picture cannot be decoded");
            return picture;
        }
        picture.bitmap = std::move(rep);
    }
    if (picture.bitmap)
        picture.iccProfile = iccProfileOf(webp);
    return picture;
}
