#pragma once
#include "YKTimeValue.h"

class PMTexture;
class VLStack;

/// Shows on `texture` the frame of `documentTime` (already clamped to the target's span): the time of the
/// stack's timebase at or before the document time less the stack's offset. A still picture ignores it; a movie
/// shows the frame a player shows then. Nothing without a stack timebase.
void VLSetTextureTimeForStack(PMTexture& texture, const VLStack& stack, _YKTimeValue documentTime);
