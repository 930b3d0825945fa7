#pragma once

/// Process-wide tuning settings of the morph engine. The application delegate reads and writes them through its
/// accessors (for the interface's bindings); the engine reads them at every warp pass. Main thread only.
extern int VLDiffusionGridSize;   ///< size of the dormant diffusion grid (10)
extern int VLDiffusionIterations; ///< read by nothing (60)
extern int VLEnableDiffusion;     ///< copied into the mesh record before every warp pass (1)
extern int VLEnableRelaxation;    ///< read by nothing (0)
extern int VLShowsMeshWireframe;  ///< non-zero: every mesh triangle is outlined after each warp pass (0)
