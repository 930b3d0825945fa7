/*
 * Sets the startup values of the engine's tuning settings, plain mutable integers.
 */
#include "PMEngineTuning.h"

int VLDiffusionGridSize = 10;
int VLDiffusionIterations = 60;
int VLEnableDiffusion = 1;
int VLEnableRelaxation = 0;
int VLShowsMeshWireframe = 0;
