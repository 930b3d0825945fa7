/*
 * Checks that the listed movie extensions map to types conforming to public.movie, and that a file
 * name is recognised as a movie by its last extension in any case.
 */
#include "NSString+PaxBase.h"
#include "QTMovie+YKMovieExtensions.h"

#include <gtest/gtest.h>

TEST(QTMovieTypes, everyListedExtensionIsAMovieInTheTypeTable) {
    const auto& types = yk_movieFileTypes();
    // The six entries compared below are counted back from end(), which needs a list at least that
    // long.
    ASSERT_GE(types.size(), 6u);
    const std::vector<std::string> tail(types.end() - 6, types.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"mp4", "MP4", "mpeg", "mpg", "MPEG", "MPG"}));
    for (const auto& extension : types) {
        const auto uti = yk_preferredUTIForExtension(extension);
        ASSERT_TRUE(uti.has_value()) << extension;
        EXPECT_TRUE(yk_conformsToUTI(*uti, "public.movie")) << extension;
    }
}

TEST(QTMovieTypes, AMovieIsToldByItsNameInAnyCase) {
    struct Case {
        const char* name;
        bool movie;
    };
    // A leading dot does not start an extension, so ".mov" is no movie.
    const Case cases[] = {
        {"IMG_0042.MOV", true}, {"clip.mov", true},   {"clip.Mov", true},   {"00001.MTS", true},
        {"VID.3GP", true},      {"a.b.M4V", true},    {"clip.mp4", true},   {"CLIP.MPEG", true},
        {"photo.JPG", false},   {"movie", false},     {".mov", false},      {"clip.mov.txt", false},
        {"clip.", false},       {"clip.movie", false}, {"clip.mo", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(yk_isMovieFileName(c.name), c.movie) << c.name;
}
