// The headless renderer's command line (arguments from the user or from the scripts that call it), then the frame
// plan and the export size its range and the document would give: any bounds, however large or odd, must give a
// plan or a refusal, never an overflow.
#include "VLMovieRenderPlan.h"
#include "VLRenderCommandLine.h"
#include "YKTimebase.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Arguments separated by NUL, as the process receives them.
    std::vector<std::string> arguments(1);
    for (size_t i = 0; i < size && arguments.size() <= 64; ++i) {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back() += char(data[i]);
    }
    std::string error;
    const auto command = VLParseRenderCommand(arguments, &error);
    if (!command)
        return 0;
    static const auto rate = YKTimebase::timebaseWithPeriod(YKTimeValueMake(24000, 1000));
    const auto plan = VLMakeRenderFramePlan(command->settings, *rate, YKTimeValueMake(24000, 120000), &error);
    if (plan && plan->frameCount > 0) {
        VLRenderFrameTime(*plan, VLRenderFrameIndexAtPosition(*plan, 0));
        VLRenderFrameTime(*plan, VLRenderFrameIndexAtPosition(*plan, plan->frameCount - 1));
    }
    VLCappedRenderSize({command->settings.renderFrom, command->settings.renderTo}, {2560, 1600});
    return 0;
}
