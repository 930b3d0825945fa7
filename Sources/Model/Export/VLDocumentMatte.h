#pragma once
#include "YKTimeValue.h"

#include <cstdint>
#include <memory>

class GLContext;
class NSBitmapImageRep;
class VLDocument;

/// The matte of a frame: every curve of the document's selected target (whichever target plays at `time`) filled
/// and outlined in opaque white over opaque black, with the curves' positions in stack `stackIndex` at `time`, placed
/// where the frame shows that stack's picture (its crop, fit or region of interest applied, as for the morph),
/// drawn into the `width` x `height` framebuffer bound in `context` and read back as 8-bit R G B A, top row first.
/// `reuse` is drawn into when it has that layout. Raises NSException when the read-back fails.
std::shared_ptr<NSBitmapImageRep> VLRenderMatteAtTime(VLDocument& document, _YKTimeValue time, int32_t stackIndex,
                                                      GLContext& context, int width, int height,
                                                      std::shared_ptr<NSBitmapImageRep> reuse = nullptr);
