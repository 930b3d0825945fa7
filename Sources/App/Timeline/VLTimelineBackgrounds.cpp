#include "VLTimelineBackgrounds.h"

#include "VLImages.h"

const VLTimelineBackgrounds& VLTimelineBackgrounds::shared() {
    // Qt images may only be made once the application exists: the first timeline to draw makes them.
    static const VLTimelineBackgrounds backgrounds{
        VLPrerenderedBackground(VLImageNamed("tl-background"), {30, 32, 30, 32}),
        VLPrerenderedBackground(VLImageNamed("tl-selected-target"), {4, 5, 10, 11}),
        VLPrerenderedBackground(VLImageNamed("tl-unselected-target"), {4, 5, 10, 11}),
        VLPrerenderedBackground(VLImageNamed("tl-stack-main"), {4, 5, 4, 5}),
        VLPrerenderedBackground(VLImageNamed("tl-transition"), {14, 15, 4, 5}),
        VLPrerenderedBackground(VLImageNamed("tl-unselected-transition"), {14, 15, 4, 5}),
    };
    return backgrounds;
}
