#include "NSString+PaxBase.h"
#include "QTMovie+YKMovieExtensions.h"

#include <gtest/gtest.h>

TEST(QTMovieTypes, everyListedExtensionIsAMovieInTheTypeTable) {
    const auto& types = yk_movieFileTypes();
    ASSERT_GE(types.size(), 6u);
    const std::vector<std::string> tail(types.end() - 6, types.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"mp4", "MP4", "mpeg", "mpg", "MPEG", "MPG"}));
    for (const auto& extension : types) {
        const auto uti = yk_preferredUTIForExtension(extension);
        ASSERT_TRUE(uti.has_value()) << extension;
        EXPECT_TRUE(yk_conformsToUTI(*uti, "public.movie")) << extension;
    }
}
