/*
 * Hands a colour's components over as a CGColor or as separate floats.
 */
#include "NSColor+YKBase.h"

#include "NSColor.h"

CGColorRef yk_createCGColor(const NSColor& color) {
    return CGColorCreateGenericRGB(color.redComponent(), color.greenComponent(), color.blueComponent(),
                                   color.alphaComponent());
}

// A null pointer skips its component, so a caller may ask for alpha alone.
void yk_getFloatRed(const NSColor& color, float* red, float* green, float* blue, float* alpha) {
    if (red)
        *red = float(color.redComponent());
    if (green)
        *green = float(color.greenComponent());
    if (blue)
        *blue = float(color.blueComponent());
    if (alpha)
        *alpha = float(color.alphaComponent());
}
