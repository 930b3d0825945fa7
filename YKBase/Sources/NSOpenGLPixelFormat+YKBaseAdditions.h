#pragma once
#include "GLPixelFormat.h"

/// Ready-made pixel formats, built from the same attribute lists the program has always used. Offscreen, every
/// context renders into framebuffer objects: the colour sizes and float flags pick the buffers' colour format
/// (depth is always 24 bits with 8 of stencil), the software ones ask for the CPU renderer, and the window wishes
/// (double buffer, full screen, screen mask) matter only to the interface's own contexts.
GLPixelFormat yk_acceleratedPixelFormat();
/// The accelerated format, double-buffered.
GLPixelFormat yk_acceleratedDoublePixelFormat();
/// Half-float colour (64 bits a pixel) on the accelerated renderer.
GLPixelFormat yk_acceleratedFloat32PixelFormat();
/// 8-bit colour on the generic software renderer.
GLPixelFormat yk_softwarePixelFormat();
/// Float colour (128 bits a pixel) on the generic software renderer.
GLPixelFormat yk_softwareFloatPixelFormat();
/// Double-buffered full-screen format for the main display.
GLPixelFormat yk_fullscreenPixelFormat();
