#pragma once
// A small document whose frames the export tests render: one target morphing between two gradient pictures over
// 5 s, with a square curve, at a 48 x 32 render size.
#include "NSBitmapImageRep.h"
#include "PMTexture.h"
#include "VLDocument.h"
#include "VLDocumentFrameSource.h"
#include "VLMorphTarget.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace export_fixture {

inline std::shared_ptr<NSBitmapImageRep> gradient(int w, int h, bool reversed) {
    auto rep = NSBitmapImageRep::alphaFirstBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = rep->rowAt(y) + 4 * x;
            p[0] = 255;
            p[1] = uint8_t(reversed ? 255 - x * 255 / w : x * 255 / w);
            p[2] = uint8_t(y * 255 / h);
            p[3] = uint8_t(reversed ? 40 : 200);
        }
    return rep;
}

inline _YKTimeValue at(double seconds) {
    return YKTimeValueMakeWithSeconds(24000, seconds);
}

// A document of one target morphing between two pictures over 5 s, with a square curve that moves between them.
struct MorphDocument {
    MorphDocument() {
        target = document.selectedMorphTarget();
        target->replaceTextureAtIndex(0, std::make_shared<PMTexture>(gradient(40, 24, false))); // the placeholder's place
        target->addTexture(std::make_shared<PMTexture>(gradient(40, 24, true)));
        document.setRenderSize(NSSize{48, 32});
        target->addSquareWithFrame(NSMakeRect(0.3, 0.3, 0.4, 0.4));
    }
    VLDocument document;
    VLMorphTarget* target = nullptr;
};

// The frames of the document at the given times, copied out of the renderer's reused bitmap.
inline std::vector<std::vector<uint8_t>> framesOf(VLDocument& document, const std::vector<double>& times) {
    VLDocumentFrameSource source(document);
    const NSSize size = source.renderSize(true);
    source.prepareFrames(int32_t(size.width), int32_t(size.height), true);
    std::vector<std::vector<uint8_t>> frames;
    for (size_t i = 0; i < times.size(); ++i) {
        VLMorphTarget* target = document.morphTargetForTime(at(times[i]));
        const NSBitmapImageRep* frame = target ? source.renderFrame(*target, at(times[i]), int32_t(i)) : nullptr;
        frames.emplace_back(frame ? std::vector<uint8_t>(frame->bitmapData(), frame->bitmapData() + frame->byteCount())
                                  : std::vector<uint8_t>{});
    }
    source.finishFrames();
    return frames;
}

} // namespace export_fixture
