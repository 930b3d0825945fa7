#pragma once
#include "VLPrerenderedBackground.h"

/// The six nine-part backgrounds every timeline draws with, made once from the program's artwork.
struct VLTimelineBackgrounds {
    VLPrerenderedBackground background;       ///< below the time header
    VLPrerenderedBackground selectedTarget;   ///< the document's selected target
    VLPrerenderedBackground unselectedTarget; ///< every other target
    VLPrerenderedBackground stackMain;        ///< every stack row
    VLPrerenderedBackground transition;       ///< the target's selected transition
    VLPrerenderedBackground unselectedTransition;

    static const VLTimelineBackgrounds& shared();
};
