#pragma once
#include "CGColor.h"

class NSColor;

/// A new generic-RGB colour of the colour's calibrated red, green, blue and alpha.
CGColorRef yk_createCGColor(const NSColor& color);
/// The colour's components narrowed to single precision (for OpenGL drawing).
void yk_getFloatRed(const NSColor& color, float* red, float* green, float* blue, float* alpha);
