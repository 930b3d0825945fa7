/*
 * Flattens the indexed warp mesh into one corner list and draws it from client memory. Building
 * the list makes no OpenGL calls; drawing needs a current context. The weight is stored in each
 * corner's alpha, so a list serves one weight only.
 */
#include "PMMeshVertices.h"

#include "GLHeaders.h"
#include "PMMorpher.h"

#include <algorithm>

void PMMeshVerticesFromRecord(const _VLMorpher& record, float alpha, std::vector<PMMeshVertex>& out) {
    out.clear();
    out.reserve(record.triangles.size() * 3);
    for (const _VLTriangle& triangle : record.triangles)
        for (int corner : triangle.v) {
            // A vertex shared by several triangles is written once for each, so the draw needs no
            // index list.
            const _VLVertex& v = record.vertices[size_t(corner)];
            double st[2];
            PMMorpherTexCoord(&record, v.source, st);
            // The same conversions glVertex3d and glTexCoord2d make: the pixels match drawing vertex by vertex.
            out.push_back({{float(v.target[0]), float(v.target[1]), float(v.target[2])},
                           {float(st[0]), float(st[1])},
                           {v.colour[0], v.colour[1], v.colour[2], alpha}});
        }
}

void PMDrawMeshVertices(const std::vector<PMMeshVertex>& vertices) {
    if (vertices.empty())
        return;
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    constexpr GLsizei stride = sizeof(PMMeshVertex);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // An array the caller left enabled would also be read by the draws, from a pointer unrelated
    // to this mesh.
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_SECONDARY_COLOR_ARRAY);
    glDisableClientState(GL_FOG_COORD_ARRAY);
    glDisableClientState(GL_EDGE_FLAG_ARRAY);
    glDisableClientState(GL_INDEX_ARRAY);
    // The pointers lead into the vector's own storage, which must not change until the draws are
    // done.
    glVertexPointer(3, GL_FLOAT, stride, vertices.front().position);
    glTexCoordPointer(2, GL_FLOAT, stride, vertices.front().texCoord);
    glColorPointer(4, GL_FLOAT, stride, vertices.front().colour);
    // A multiple of three, so no triangle is split: 1800 corners go out as 768, 768 and 264.
    constexpr size_t perDraw = PMMeshTrianglesPerDraw * 3;
    for (size_t first = 0; first < vertices.size(); first += perDraw)
        glDrawArrays(GL_TRIANGLES, GLint(first), GLsizei(std::min(perDraw, vertices.size() - first)));
    glPopClientAttrib();
    // Arrays leave the current attributes undefined; what follows may rely on them as the vertex calls left them.
    glColor4fv(vertices.back().colour);
    glTexCoord2fv(vertices.back().texCoord);
}
