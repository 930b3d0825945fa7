#pragma once
#include "YKImageBackground.h"

/// The six nine-part backgrounds every timeline draws with, made once from the program's artwork.
struct VLTimelineBackgrounds {
    YKImageBackground background;         ///< below the time header
    YKImageBackground selectedTarget;     ///< the document's selected target
    YKImageBackground unselectedTarget;   ///< every other target
    YKImageBackground stackMain;          ///< every stack row
    YKImageBackground transition;         ///< the target's selected transition
    YKImageBackground unselectedTransition;

    static const VLTimelineBackgrounds& shared();
};
