#include "DrawingTestSupport.h"
#include "GLHeaders.h"
#include "GLReadBack.h"
#include "NSBitmapImageRep.h"
#include "PMMeshVertices.h"
#include "PMMorpher.h"
#include "PMTexture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A wavy closed path of `count` landmarks around the frame's centre (fractions of the frame).
PMLandmarkList WavyPath(int count, double radius, double wave) {
    PMLandmarkList path;
    for (int i = 0; i <= count; ++i) {
        const double a = 6.283185307 * (i % count) / count;
        const double r = radius * (1 + wave * std::sin(5 * a));
        const float coords[3] = {float(0.5 + r * std::cos(a)), float(0.5 + r * std::sin(a)), 0};
        path.push_back(std::make_shared<PMLandmark>(coords, i == 0, i == count));
    }
    return path;
}

// A picture whose every texel differs from its neighbours, so that a wrong texture coordinate shows.
std::shared_ptr<NSBitmapImageRep> PatternPicture(int w, int h) {
    auto rep = NSBitmapImageRep::alphaFirstBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = rep->rowAt(y) + 4 * x;
            p[0] = 255, p[1] = uint8_t(x * 37 + y * 11), p[2] = uint8_t(y * 53 + x * 5), p[3] = uint8_t(x * y);
        }
    return rep;
}

std::vector<uint8_t> ReadFrame(GLContext& context, int w, int h) {
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    GLContextGuard guard(context);
    GLReadPixelsPremultiplied(GLReadBackFormatRGBA, w, h, false, pixels.data());
    return pixels;
}

// The record's triangles drawn vertex by vertex, as one primitive: what the arrays must reproduce.
void DrawVertexByVertex(const std::vector<PMMeshVertex>& vertices) {
    glBegin(GL_TRIANGLES);
    for (const PMMeshVertex& v : vertices) {
        glColor4fv(v.colour);
        glTexCoord2fv(v.texCoord);
        glVertex3fv(v.position);
    }
    glEnd();
}

} // namespace

// A mesh of many draws' worth of triangles, reaching beyond the frame as every warp's does, gives the very bytes
// of the same triangles drawn vertex by vertex: none is lost or repeated where one draw ends and the next begins.
// The current colour and texture coordinate are left as the vertex calls leave them, the array state as it was.
TEST(PMMeshVertices, DrawsInPiecesTheBytesOfOneVertexByVertexPrimitive) {
    constexpr int w = 120, h = 90;
    DrawingRig rig(w, h);
    auto texture = std::make_shared<PMTexture>(PatternPicture(60, 40));
    PMMorpher morpher;
    morpher.setRenderSize(CGSizeMake(w, h));
    morpher.prepareDefaultCoordinateSystem(true, *rig.context);
    morpher.renderCompleteWarp(WavyPath(300, 0.3, 0.1), WavyPath(300, 0.3, 0.15), texture.get(), *rig.context);
    std::vector<PMMeshVertex> vertices;
    PMMeshVerticesFromRecord(*morpher.record(), 0.7f, vertices);
    ASSERT_EQ(vertices.size(), morpher.record()->triangles.size() * 3);
    ASSERT_GT(vertices.size(), 3 * PMMeshTrianglesPerDraw * 2) << "the mesh should need several draws";

    GLContextGuard guard(*rig.context);
    texture->bindInContext(*rig.context);
    auto draw = [&](bool inPieces) {
        morpher.prepareDefaultCoordinateSystem(true, *rig.context);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_RECTANGLE);
        // Added up, a pixel drawn twice or missed shows.
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
        if (inPieces)
            PMDrawMeshVertices(vertices);
        else
            DrawVertexByVertex(vertices);
        GLfloat colour[4] = {}, texCoord[4] = {};
        glGetFloatv(GL_CURRENT_COLOR, colour);
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, texCoord);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(colour[k], vertices.back().colour[k]) << inPieces;
        EXPECT_EQ(texCoord[0], vertices.back().texCoord[0]) << inPieces;
        EXPECT_EQ(texCoord[1], vertices.back().texCoord[1]) << inPieces;
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
        EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
        return ReadFrame(*rig.context, w, h);
    };
    const std::vector<uint8_t> reference = draw(false);
    const std::vector<uint8_t> pieces = draw(true);
    size_t differing = 0, drawn = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        differing += reference[i] != pieces[i];
        drawn += reference[i] != 0;
    }
    EXPECT_GT(drawn, reference.size() / 2);
    EXPECT_EQ(differing, 0u);
    glDisable(GL_BLEND);
    texture->unloadFromAllPools();
}

TEST(PMMeshVertices, AnEmptyMeshDrawsNothing) {
    DrawingRig rig(8, 8);
    GLContextGuard guard(*rig.context);
    glColor4f(0.25f, 0.5f, 0.75f, 1);
    PMDrawMeshVertices({});
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[1], 0.5f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
