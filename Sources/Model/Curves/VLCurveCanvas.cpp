#include "VLCurveCanvas.h"

#include "GLHeaders.h"

#include <GL/glu.h>
#include <exception>

VLCurveCanvas::~VLCurveCanvas() = default;

bool VLCurveCanvas::areApartOnScreen(const std::array<float, 2>&, const std::array<float, 2>&, double, double) const {
    return false;
}

int VLCurveCanvas::subdivisionsForSegment(const std::array<std::array<float, 2>, 4>&, double) const {
    return VLCurveMaxSegmentSubdivisions;
}

namespace {

/// What the tessellator's callbacks share. The callbacks run inside C code, so nothing may be thrown through
/// them: an exception of the canvas stops the output and is reported after the tessellator returns.
struct Tessellation {
    VLCurveCanvas* canvas;
    bool failed = false;

    template <class F> void guarded(F&& f) {
        if (failed)
            return;
        try {
            f();
        } catch (...) {
            failed = true;
        }
    }
};

void GLAPIENTRY tessBegin(GLenum primitive, void* data) {
    auto* t = static_cast<Tessellation*>(data);
    t->guarded([&] { t->canvas->begin(primitive); });
}

void GLAPIENTRY tessVertex(void* vertexData, void* data) {
    auto* t = static_cast<Tessellation*>(data);
    const auto* v = static_cast<const GLdouble*>(vertexData);
    t->guarded([&] { t->canvas->vertex(v[0], v[1], v[2]); });
}

void GLAPIENTRY tessEnd(void* data) {
    auto* t = static_cast<Tessellation*>(data);
    t->guarded([&] { t->canvas->end(); });
}

void GLAPIENTRY tessEdgeFlag(GLboolean flag, void* data) {
    auto* t = static_cast<Tessellation*>(data);
    t->guarded([&] { t->canvas->edgeFlag(flag != GL_FALSE); });
}

void GLAPIENTRY tessError(GLenum, void* data) {
    static_cast<Tessellation*>(data)->failed = true;
}

} // namespace

bool VLCurveCanvas::fillPolygon(const std::vector<std::array<double, 3>>& outline) {
    GLUtesselator* tess = gluNewTess();
    if (!tess)
        return false;
    Tessellation state{this};
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(tessBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(tessVertex));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(tessEnd));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(tessEdgeFlag));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(tessError));
    // The tessellator keeps pointers to the coordinates until the polygon ends, and takes them as non-const.
    std::vector<std::array<double, 3>> vertices(outline);
    gluTessBeginPolygon(tess, &state);
    gluTessBeginContour(tess);
    for (auto& v : vertices)
        gluTessVertex(tess, v.data(), v.data());
    gluTessEndContour(tess);
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    return !state.failed;
}
