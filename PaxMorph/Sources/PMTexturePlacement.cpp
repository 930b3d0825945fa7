/*
 * Works out in one pass where a picture lands in a render frame and which texels cover that frame,
 * first cropping to the region of interest, then comparing its aspect l with the frame's aspect u.
 */
#include "PMTexture.h"

PMTexturePlacement PMTexturePlace(const double offset[2], const double ratio[2], bool useRoi, CGRect roi,
                                  int resizeMode, CGSize renderSize) {
    const double ox = offset[0], oy = offset[1], rw = ratio[0], rh = ratio[1];
    PMTexturePlacement p{};
    p.textureTexCoords = CGRectMake(ox, oy, rw, rh);
    p.roiTexCoords = p.textureTexCoords;
    double l = rw / rh, m = ox, h = oy, f = rw, e = rh;
    const double rx = roi.origin.x, ry = roi.origin.y, rwid = roi.size.width, rhei = roi.size.height;
    if (useRoi) {
        // Texel rows run from the picture's top, the region of interest's y upwards from its bottom.
        m = ox + rx * rw;
        // With a picture 100 rows high, a region at y 0 and height 0.25 starts at texel row oy +
        // 75, the bottom quarter.
        h = oy + (1 - ry - rhei) * rh;
        f = rw * rwid;
        e = rh * rhei;
        p.roiTexCoords = CGRectMake(m, h, f, e);
        l = l * rwid / rhei;
    }
    const double W = renderSize.width, H = renderSize.height, u = W / H;
    switch (resizeMode) {
    case 0:
        p.roiRect = CGRectMake(0, 0, W, H);
        p.renderTexCoords = CGRectMake(m, h, f, e);
        break;
    case 1:
        // For a 200 by 100 picture in a 100 by 100 frame, l = 2 and u = 1: the picture is drawn
        // 200 wide from x = -50, and the frame shows 100 texels from m + 50.
        if (l > u) {
            p.roiRect = CGRectMake((W - l * H) / 2, 0, l * H, H);
            p.renderTexCoords = CGRectMake(m + (f - u * e) / 2, h, u * e, e);
        } else {
            p.roiRect = CGRectMake(0, (H - W / l) / 2, W, W / l);
            p.renderTexCoords = CGRectMake(m, h + (e - f / u) / 2, f, f / u);
        }
        break;
    case 2:
        if (l > u) {
            p.roiRect = CGRectMake(0, (H - W / l) / 2, W, W / l);
            p.renderTexCoords = CGRectMake(m, h - (f / u - e) / 2, f, f / u);
        } else {
            p.roiRect = CGRectMake((W - l * H) / 2, 0, l * H, H);
            p.renderTexCoords = CGRectMake(m - (u * e - f) / 2, h, u * e, e);
        }
        break;
    default:
        p.renderTexCoords = CGRectMake(m, h, f, e);
        break;
    }
    // Scales the region's rectangle back up to the whole picture; a zero extent would divide by
    // zero.
    if (useRoi && rwid != 0 && rhei != 0) {
        p.textureRect = CGRectMake(p.roiRect.origin.x - rx / rwid * p.roiRect.size.width,
                                   p.roiRect.origin.y - ry / rhei * p.roiRect.size.height, p.roiRect.size.width / rwid,
                                   p.roiRect.size.height / rhei);
    } else {
        p.textureRect = p.roiRect;
    }
    return p;
}
