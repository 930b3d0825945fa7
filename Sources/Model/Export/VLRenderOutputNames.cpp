#include "VLRenderOutputNames.h"

#include <cstdio>

int VLVideoEncoderCodecForOutputFormat(int64_t renderOutputFormat) {
    return renderOutputFormat == VLRenderOutputFormatProRes ? 1 : 0;
}

std::filesystem::path VLImageSequenceFilePath(const std::filesystem::path& outputPath, int32_t imageIndex,
                                              int32_t renderImageFormat) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "-%4.4d.%s", int(imageIndex), renderImageFormat == 0 ? "tiff" : "png");
    std::filesystem::path file = outputPath;
    file.replace_extension();
    return file += suffix;
}
