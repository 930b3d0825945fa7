/*
 * Sets a texture to the document time less the stack's offset: 5 s with an offset of 2 s picks the
 * timebase's time at or before 3 s. Without a timebase the texture keeps its time.
 */
#include "VLTextureTime.h"

#include "PMTexture.h"
#include "VLStack.h"
#include "YKTimebase.h"

void VLSetTextureTimeForStack(PMTexture& texture, const VLStack& stack, _YKTimeValue documentTime) {
    const double seconds = YKTimeValueGetSeconds(documentTime) - YKTimeValueGetSeconds(stack.timebaseOffset());
    if (auto timebase = stack.timebase())
        texture.setTime(timebase->timeLowerThanOrEqualToSeconds(seconds));
}
