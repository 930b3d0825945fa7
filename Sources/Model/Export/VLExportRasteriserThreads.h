#pragma once

/// For a process that renders only to export (the headless export tool): leaves a software OpenGL rasteriser half
/// the processor's cores (at least two) instead of all of them, unless the user chose a number in LP_NUM_THREADS.
/// The encoder's threads keep every core busy and the frame is drawn while they work, so more rasteriser threads
/// only take turns with the encoder's. Takes effect only before the process's first OpenGL display is opened.
/// Answers the number of threads the rasteriser will use (the user's when set; 0 when it cannot be read).
unsigned VLLimitRasteriserThreadsForExport();
