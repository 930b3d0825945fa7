/*
 * Checks how file extensions and MIME types map to uniform type identifiers, and how those
 * identifiers conform to one another. The first test looks up an extension, then follows the
 * expected identifier to its kind and on to the two root kinds. The second fixes the direction of
 * conformance and the treatment of undeclared types. The third goes from an identifier to its
 * extension or MIME type and back. A lookup that finds nothing has to give an empty optional.
 */
#include "NSString+PaxBase.h"

#include <gtest/gtest.h>

TEST(YKTypeIdentifiers, extensionsMapToIdentifiersThatConformToTheirKinds) {
    struct Case {
        std::string extension, identifier, kind;
    };
    // Rows such as JPEG and MP4 need a lookup that ignores case, and tif and tiff share one
    // identifier, so several extensions may lead to the same type.
    const Case cases[] = {
        {"jpg", "public.jpeg", "public.image"},     {"JPEG", "public.jpeg", "public.image"},
        {"png", "public.png", "public.image"},      {"tif", "public.tiff", "public.image"},
        {"tiff", "public.tiff", "public.image"},    {"exr", "com.ilm.openexr-image", "public.image"},
        {"heic", "public.heic", "public.image"},    {"mov", "com.apple.quicktime-movie", "public.movie"},
        {"MP4", "public.mpeg-4", "public.movie"},   {"mpg", "public.mpeg", "public.movie"},
        {"m4v", "com.apple.m4v-video", "public.movie"}, {"txt", "public.plain-text", "public.text"},
        {"gz", "org.gnu.gnu-zip-archive", "public.data"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(yk_preferredUTIForExtension(c.extension), c.identifier) << c.extension;
        EXPECT_TRUE(yk_conformsToUTI(c.identifier, c.kind)) << c.identifier;
        EXPECT_TRUE(yk_conformsToUTI(c.identifier, "public.data")) << c.identifier;
        EXPECT_TRUE(yk_conformsToUTI(c.identifier, "public.item")) << c.identifier;
    }
    EXPECT_FALSE(yk_preferredUTIForExtension("nosuchext").has_value());
    EXPECT_FALSE(yk_preferredUTIForExtension("").has_value());
}

TEST(YKTypeIdentifiers, conformanceIsNotSymmetricAndUnknownTypesConformOnlyToThemselves) {
    EXPECT_FALSE(yk_conformsToUTI("public.image", "public.jpeg"));
    EXPECT_FALSE(yk_conformsToUTI("public.jpeg", "public.movie"));
    EXPECT_FALSE(yk_conformsToUTI("public.movie", "public.image"));
    EXPECT_TRUE(yk_conformsToUTI("com.example.unknown", "com.example.unknown"));
    EXPECT_FALSE(yk_conformsToUTI("com.example.unknown", "public.data"));
    // One match anywhere in the list is enough: public.png fails public.movie but passes on
    // public.image. An empty list therefore matches nothing.
    EXPECT_TRUE(yk_conformsToUTIInArray("public.png", {"public.movie", "public.image"}));
    EXPECT_FALSE(yk_conformsToUTIInArray("public.png", {"public.movie", "public.text"}));
    EXPECT_FALSE(yk_conformsToUTIInArray("public.png", {}));
}

TEST(YKTypeIdentifiers, preferredExtensionsAndMimeTypesRoundTrip) {
    EXPECT_EQ(yk_preferredExtensionForUTI("public.jpeg"), "jpeg");
    EXPECT_EQ(yk_preferredMIMEForUTI("public.jpeg"), "image/jpeg");
    EXPECT_EQ(yk_preferredUTIForMIME("IMAGE/PNG"), "public.png");
    EXPECT_EQ(yk_preferredUTIForMIME("video/quicktime"), "com.apple.quicktime-movie");
    EXPECT_FALSE(yk_preferredExtensionForUTI("public.image").has_value()); // an abstract kind has no extension
    EXPECT_FALSE(yk_preferredMIMEForUTI("com.example.unknown").has_value());
    EXPECT_FALSE(yk_preferredUTIForMIME("application/x-nothing").has_value());
    // The optionals are dereferenced unchecked, so an identifier added here needs both an
    // extension and a MIME type; an abstract kind such as public.image does not qualify.
    for (const char* uti : {"public.png", "public.tiff", "public.mpeg-4", "com.apple.quicktime-movie"}) {
        EXPECT_EQ(yk_preferredUTIForExtension(*yk_preferredExtensionForUTI(uti)), uti);
        EXPECT_EQ(yk_preferredUTIForMIME(*yk_preferredMIMEForUTI(uti)), uti);
    }
}
