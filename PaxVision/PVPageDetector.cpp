/*
 * Finds the four corners of a page in a picture by one of two routes. One takes the largest convex
 * quadrilateral among Canny contours; the other builds an edge mask from a reduced picture, gets
 * straight lines from a Hough transform and tries sets of four as two crossing pairs. On the Hough
 * route a candidate must pass through corner building, assignRoles, measureShape, passesShape and
 * supportedSides in that order, since later steps read what earlier ones fill in. Both routes work
 * with rows downward, and detectPageCorners turns the result to y up at the end.
 */
#include "PVPageDetector.h"

#include "Hough.h"
#include "NSException.h"
#include "PVImageFormat.h"
#include "PVSharedCVImage.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>

namespace CornerDetection {

namespace {

struct Segment {
    cv::Point2f a, b;
};

// Projects p onto the segment: inside it the perpendicular distance counts, beyond an end the
// nearer endpoint does, and a zero-length segment acts as a point. For (0, 0)–(10, 0) and p = (3,
// 2), t is 0.3 and cross is 20, giving 400 / 100 = 4. Staying squared spares supportedSides a
// square root per pixel.
float squaredDistanceToSegment(cv::Point2f p, const Segment& s) {
    const cv::Point2f ab = s.b - s.a, ap = p - s.a;
    const float length2 = ab.dot(ab);
    if (length2 > 0) {
        const float t = ap.dot(ab) / length2;
        if (t >= 0 && t <= 1) {
            const float cross = ab.x * ap.y - ab.y * ap.x;
            return cross * cross / length2;
        }
        const cv::Point2f bp = p - s.b;
        return std::min(ap.dot(ap), bp.dot(bp));
    }
    return ap.dot(ap);
}

float distanceToSegment(cv::Point2f p, const Segment& s) { return std::sqrt(squaredDistanceToSegment(p, s)); }

/// The point of the infinite line through the segment where x (or y) equals `value`; nullopt when the line runs
/// along that border.
std::optional<cv::Point2f> crossingAt(const Segment& s, float value, bool alongX) {
    const float da = alongX ? s.b.x - s.a.x : s.b.y - s.a.y;
    if (da == 0)
        return std::nullopt;
    const float t = (value - (alongX ? s.a.x : s.a.y)) / da;
    return s.a + t * (s.b - s.a);
}

// A missing crossing counts as 0, so a side running along the border is not shortened.
int truncatedDistance(cv::Point2f corner, const std::optional<cv::Point2f>& crossing) {
    return crossing ? int(cv::norm(*crossing - corner)) : 0;
}

/// Intersection of the infinite lines through two Hough segments, truncated toward zero; nullopt when a segment
/// has no length or the lines are parallel (or meet too far away to be a page corner).
std::optional<cv::Point> intersection(const Line& p, const Line& q) {
    const float x1 = float(p.x1), y1 = float(p.y1), x2 = float(p.x2), y2 = float(p.y2);
    const float x3 = float(q.x1), y3 = float(q.y1), x4 = float(q.x2), y4 = float(q.y2);
    if ((x1 == x2 && y1 == y2) || (x3 == x4 && y3 == y4))
        return std::nullopt;
    // Determinant form of the line crossing. For (0, 10)–(100, 10) and (20, 0)–(20, 50), d is
    // 5000, a is -1000 and b is 1000, which gives the point (20, 10).
    const float d = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
    if (d == 0)
        return std::nullopt;
    const float a = x1 * y2 - y1 * x2, b = x3 * y4 - y3 * x4;
    const float px = (a * (x3 - x4) - (x1 - x2) * b) / d;
    const float py = (a * (y3 - y4) - (y1 - y2) * b) / d;
    // Written as negated "less than" so that NaN is refused as well; what passes fits the int
    // casts below.
    if (!(std::fabs(px) < 1e8f) || !(std::fabs(py) < 1e8f))
        return std::nullopt;
    return cv::Point(int(px), int(py));
}

// Sets a unit direction with dy not negative, so a line gets the same direction whichever endpoint
// comes first. The starting value (0, 1) covers vertical lines, where the slope would divide by
// zero.
void fillDirection(Line& line) {
    float dx = 0, dy = 1;
    if (line.x2 != line.x1) {
        dx = 1;
        dy = float(line.y2 - line.y1) / float(line.x2 - line.x1);
        const float length = std::sqrt(dx * dx + dy * dy);
        dx /= length;
        dy /= length;
    }
    if (dy < 0) {
        dx = -dx;
        dy = -dy;
    }
    line.dx = dx;
    line.dy = dy;
    float angle = std::atan2(dy, dx) * 180.0f / 3.14f; // 3.14, as the thresholds below were tuned with
    // Dividing by 3.14 can push an angle near a half turn slightly past 180, so it is wrapped. An
    // exactly horizontal line is stored as 180, which keeps angles above 0 and at most 180.
    if (angle > 180)
        angle -= 180;
    if (angle == 0)
        angle = 180;
    line.angle = angle;
}

// The second test handles the wrap at 180: angles 2 and 178 differ by 176, which is 4 away from
// 180, so the lines count as parallel.
bool parallel(const Line& a, const Line& b) {
    const float d = std::fabs(a.angle - b.angle);
    return d < 31.5f || std::fabs(d - 180) < 31.5f;
}

// The dot product of unit directions is the cosine of the angle between them, so 0.35 admits lines
// up to about 20 degrees off a right angle. fillDirection must have run on both.
bool perpendicular(const Line& a, const Line& b) { return std::fabs(a.dx * b.dx + a.dy * b.dy) < 0.35f; }

struct Sides {
    std::array<Segment, 4> segments; // top, right, bottom, left
};

// Needs the role indices from assignRoles. The order of the sides must stay in step with the enum
// in expectedLengths.
Sides sidesOf(const Quad& q) {
    auto at = [&](int index) { return cv::Point2f(q.corners[size_t(index)]); };
    return {{Segment{at(q.topLeft), at(q.topRight)}, Segment{at(q.topRight), at(q.bottomRight)},
             Segment{at(q.bottomRight), at(q.bottomLeft)}, Segment{at(q.bottomLeft), at(q.topLeft)}}};
}

/// Each side's length minus its parts outside the W × H mask (whole pixels).
std::array<int, 4> expectedLengths(const Quad& q, int W, int H) {
    enum { top, right, bottom, left };
    const Sides sides = sidesOf(q);
    std::array<int, 4> expected;
    for (int i = 0; i < 4; ++i)
        expected[size_t(i)] = int(cv::norm(sides.segments[size_t(i)].b - sides.segments[size_t(i)].a));
    const cv::Point2f tl(q.corners[size_t(q.topLeft)]), tr(q.corners[size_t(q.topRight)]);
    const cv::Point2f br(q.corners[size_t(q.bottomRight)]), bl(q.corners[size_t(q.bottomLeft)]);
    const auto& S = sides.segments;
    // Takes off the stretch between an outside corner and the border. A bottom side from (300,
    // 400) to (-100, 400) is 400 long; its line meets x = 0 at a distance of 100 from the corner,
    // so 300 pixels remain to be expected.
    auto shorten = [&](int side, int by) { expected[size_t(side)] -= by; };
    if (tl.x < 0) {
        const int d = truncatedDistance(tl, crossingAt(S[left], 0, true));
        shorten(top, d), shorten(left, d);
    }
    if (tl.y < 0) {
        const int d = truncatedDistance(tl, crossingAt(S[top], 0, false));
        shorten(top, d), shorten(left, d);
    }
    if (tr.x > float(W)) {
        const int d = truncatedDistance(tr, crossingAt(S[right], float(W), true));
        shorten(top, d), shorten(right, d);
    }
    if (tr.y < 0) {
        shorten(top, truncatedDistance(tr, crossingAt(S[top], 0, false)));
        shorten(right, truncatedDistance(tr, crossingAt(S[right], 0, false)));
    }
    if (br.x > float(W)) {
        const int d = truncatedDistance(br, crossingAt(S[right], float(W), true));
        shorten(bottom, d), shorten(right, d);
    }
    if (br.y > float(H)) {
        const int d = truncatedDistance(br, crossingAt(S[bottom], float(H), false));
        shorten(bottom, d), shorten(right, d);
    }
    if (bl.x < 0) {
        shorten(left, truncatedDistance(bl, crossingAt(S[left], 0, true)));
        shorten(bottom, truncatedDistance(bl, crossingAt(S[bottom], 0, true)));
    }
    if (bl.y > float(H)) {
        const int d = truncatedDistance(bl, crossingAt(S[bottom], float(H), false));
        shorten(bottom, d), shorten(left, d);
    }
    return expected;
}

// Counts the mask pixels within 2.1 pixels of each side (4.41 is 2.1 squared); a pixel near a
// corner may count for two sides. A side is supported when its count exceeds 1.1 times the
// expected length: 300 expected pixels need at least 331, more than a line one pixel thick would
// give.
int supportedSides(const Quad& q, const cv::Mat& mask) {
    const Sides sides = sidesOf(q);
    std::array<int, 4> counts{};
    for (int y = 5; y <= mask.rows - 6; ++y) {
        const uint8_t* row = mask.ptr<uint8_t>(y);
        for (int x = 5; x <= mask.cols - 6; ++x) {
            if (!row[x])
                continue;
            const cv::Point2f p{float(x), float(y)};
            for (size_t i = 0; i < 4; ++i)
                if (squaredDistanceToSegment(p, sides.segments[i]) < 4.41f)
                    ++counts[i];
        }
    }
    const auto expected = expectedLengths(q, mask.cols, mask.rows);
    int supported = 0;
    for (size_t i = 0; i < 4; ++i)
        if (counts[i] > 1.1 * expected[i])
            ++supported;
    return supported;
}

// Marks a pixel as an edge when one of its first three channels differs by more than the threshold
// from the pixel two below or two to the right; with threshold 10, 100 against 111 counts and 100
// against 110 does not. Alpha is ignored, and the order of the colours does not matter. The margin
// of 5 keeps the offsets and the cross-shaped stamp inside the picture.
cv::Mat edgeMask(const cv::Mat& working, int threshold) {
    const int W = working.cols, H = working.rows;
    cv::Mat mask(H, W, CV_8UC1, cv::Scalar(0));
    for (int y = 5; y <= H - 6; ++y) {
        const cv::Vec4b* row = working.ptr<cv::Vec4b>(y);
        const cv::Vec4b* below = working.ptr<cv::Vec4b>(y + 2);
        for (int x = 5; x <= W - 6; ++x) {
            bool edge = false;
            for (int c = 0; c < 3 && !edge; ++c)
                edge = std::abs(int(row[x][c]) - int(below[x][c])) > threshold ||
                       std::abs(int(row[x][c]) - int(row[x + 2][c])) > threshold;
            if (edge) {
                mask.at<uint8_t>(y, x) = mask.at<uint8_t>(y, x - 1) = mask.at<uint8_t>(y, x + 1) = 255;
                mask.at<uint8_t>(y - 1, x) = mask.at<uint8_t>(y + 1, x) = 255;
            }
        }
    }
    return mask;
}

} // namespace

LevelSettings settingsForLevel(int level, bool landscape) {
    if (level < 1 || level > 3)
        NSException::raise(NSInvalidArgumentException, "aLevelPrecision should be 1, 2, 3");
    // Levels 1 and 2 differ only in the last value; level 3 works on a larger picture.
    LevelSettings s{600, 450, 10, 55, level == 1 ? 2 : 1};
    if (level == 3)
        s = {800, 600, 9, 65, 1};
    // The sizes above are for landscape, so a portrait source at level 1 is worked on at 450 ×
    // 600.
    if (!landscape)
        std::swap(s.width, s.height);
    return s;
}

// Splits the corners by x into a left and a right pair, then by y within each pair. With x values
// 20, 580, 30 and 570 and W = 600, corners 0 and 2 are left, 1 and 3 right. Returns false, with
// the roles unset, when a pair cannot be filled.
bool assignRoles(Quad& q, int W) {
    const int n = int(q.corners.size());
    auto smallestX = [&](int skip) {
        // The strict comparison against W bars a corner at or past the right border from being a
        // left one; largestX likewise bars x <= 0 from the right pair.
        int index = -1, best = W;
        for (int i = 0; i < n; ++i)
            if (i != skip && q.corners[size_t(i)].x < best)
                best = q.corners[size_t(i)].x, index = i;
        return index;
    };
    auto largestX = [&](int skip) {
        int index = -1, best = 0;
        for (int i = 0; i < n; ++i)
            if (i != skip && q.corners[size_t(i)].x > best)
                best = q.corners[size_t(i)].x, index = i;
        return index;
    };
    const int left = smallestX(-1);
    const int secondLeft = left < 0 ? -1 : smallestX(left);
    const int right = largestX(-1);
    const int secondRight = right < 0 ? -1 : largestX(right);
    if (left < 0 || secondLeft < 0 || right < 0 || secondRight < 0)
        return false;
    const bool leftOnTop = q.corners[size_t(left)].y < q.corners[size_t(secondLeft)].y;
    q.topLeft = leftOnTop ? left : secondLeft;
    q.bottomLeft = leftOnTop ? secondLeft : left;
    const bool rightOnTop = q.corners[size_t(right)].y < q.corners[size_t(secondRight)].y;
    q.topRight = rightOnTop ? right : secondRight;
    q.bottomRight = rightOnTop ? secondRight : right;
    return true;
}

// Height is the mean distance of the top corners from the bottom side, width that of the left
// corners from the right side. An upright 300 × 200 quad gets aspect 0.67 and area 60000. If both
// are zero the aspect is NaN, but passesShape then refuses the quad.
void measureShape(Quad& q) {
    auto at = [&](int index) { return cv::Point2f(q.corners[size_t(index)]); };
    const Segment bottom{at(q.bottomLeft), at(q.bottomRight)}, right{at(q.topRight), at(q.bottomRight)};
    const float height = (distanceToSegment(at(q.topLeft), bottom) + distanceToSegment(at(q.topRight), bottom)) / 2;
    const float width = (distanceToSegment(at(q.topLeft), right) + distanceToSegment(at(q.bottomLeft), right)) / 2;
    q.aspect = std::min(width, height) / std::max(width, height);
    const float area = width * height;
    // The bound keeps the float within int32_t before the cast.
    q.area = area < 2e9f ? int32_t(area) : INT32_MAX;
}

// The area is in working pixels: 15000 is about 5.6 % of a 600 × 450 picture.
bool passesShape(const Quad& q) { return q.area >= 15000 && q.aspect >= 0.35f && q.aspect <= 1.0f; }

// Expects four 8-bit channels, as edgeMask reads them. Returns the corners in source pixels, rows
// downward, or an empty vector when no quad qualifies.
std::vector<cv::Point> detect(const cv::Mat& source, int level) {
    const bool landscape = source.cols > source.rows;
    const LevelSettings settings = settingsForLevel(level, landscape);
    const int W = settings.width, H = settings.height;

    cv::Mat reduced, working;
    // The median runs on the small picture, where its 9 × 9 window covers more of the page, so
    // fine print tends to vanish while long borders stay. The fixed sizes may stretch the picture;
    // the separate x and y factors further down undo that.
    cv::resize(source, reduced, landscape ? cv::Size(400, 300) : cv::Size(300, 400), 0, 0, cv::INTER_NEAREST);
    cv::medianBlur(reduced, reduced, 9);
    cv::resize(reduced, working, cv::Size(W, H), 0, 0, cv::INTER_NEAREST);

    cv::Mat mask = edgeMask(working, settings.edgeThreshold);
    // edgeMask stamped its hits as crosses, so eroding with the same cross completes a closing:
    // small gaps stay filled while lines shrink back.
    cv::erode(mask, mask, cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3)));

    Hough hough;
    hough.peakCount = 11;
    hough.angleCount = 360;
    hough.angleSuppression = 35;
    hough.distanceSuppression = settings.distanceSuppression;
    hough.angleStep = settings.angleStep;
    hough.run(mask.data, mask.cols, mask.rows, mask.step);
    std::vector<Line>& lines = hough.lines;
    // parallel, perpendicular and the angle error below depend on these directions.
    for (Line& line : lines)
        fillDirection(line);

    std::vector<Quad> accepted;
    float bestAngleError = 1000;
    int32_t bestArea = 0, bestSupported = 0;
    const int n = int(lines.size());
    // Rising indices visit each set of four lines once; 11 lines make 330 sets.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            for (int k = j + 1; k < n; ++k)
                for (int l = k + 1; l < n; ++l) {
                    // Four lines can be divided into two pairs in three ways. The first split with
                    // parallel partners and right-angled crossings is used.
                    const std::array<std::array<int, 4>, 3> splits = {
                        {{i, j, k, l}, {i, k, j, l}, {i, l, j, k}}};
                    const std::array<int, 4>* split = nullptr;
                    for (const auto& s : splits) {
                        const Line &p1 = lines[size_t(s[0])], &p2 = lines[size_t(s[1])];
                        const Line &q1 = lines[size_t(s[2])], &q2 = lines[size_t(s[3])];
                        if (parallel(p1, p2) && parallel(q1, q2) && perpendicular(p1, q1) &&
                            perpendicular(p1, q2) && perpendicular(p2, q1) && perpendicular(p2, q2)) {
                            split = &s;
                            break;
                        }
                    }
                    if (!split)
                        continue;
                    const Line &p1 = lines[size_t((*split)[0])], &p2 = lines[size_t((*split)[1])];
                    const Line &q1 = lines[size_t((*split)[2])], &q2 = lines[size_t((*split)[3])];
                    Quad quad;
                    bool defined = true;
                    // Each line of one pair meets each line of the other, giving four corners.
                    // Four right angles add up to 360, so the error is the distance from that sum:
                    // p at 90 and 95 against q at 180 and 180 gives 350, an error of 10.
                    for (const auto& [p, q] : {std::pair{&p1, &q1}, {&p1, &q2}, {&p2, &q1}, {&p2, &q2}}) {
                        const auto corner = intersection(*p, *q);
                        defined = defined && corner.has_value();
                        if (corner)
                            quad.corners.push_back(*corner);
                        quad.angleError += std::fabs(p->angle - q->angle);
                    }
                    if (!defined)
                        continue; // parallel or zero-length lines: no corner to take
                    quad.angleError = std::fabs(360 - quad.angleError);
                    if (!assignRoles(quad, W))
                        continue;
                    measureShape(quad);
                    if (!passesShape(quad))
                        continue;
                    // Left until last because it scans the whole mask for each quad.
                    quad.supportedSides = supportedSides(quad, mask);
                    // A new best must be larger, have at least as many supported sides and not be
                    // much more skewed. After a quad with area 60000, 3 sides and error 5, the
                    // next needs an area above 60000 and an error below 15.1.
                    if (quad.supportedSides >= bestSupported && quad.area > bestArea && quad.supportedSides >= 3 &&
                        quad.angleError < bestAngleError + 10.1f) {
                        bestAngleError = quad.angleError;
                        bestArea = quad.area;
                        bestSupported = quad.supportedSides;
                        Quad best = quad;
                        best.corners.clear();
                        // Stores the corners by position as top-left, top-right, bottom-left,
                        // bottom-right, scaled to the source: with 3000 columns and W = 600, x =
                        // 120 becomes 600. The copied role indices refer to the earlier order, so
                        // read these corners by position.
                        for (int role : {quad.topLeft, quad.topRight, quad.bottomLeft, quad.bottomRight}) {
                            const cv::Point c = quad.corners[size_t(role)];
                            best.corners.emplace_back(int(c.x * (double(source.cols) / W)),
                                                      int(c.y * (double(source.rows) / H)));
                        }
                        accepted.push_back(std::move(best));
                    }
                }

    std::vector<cv::Point> result;
    // Accepted quads grow in area and never lose support, so the last one is the best. Success
    // also prints the corners to standard output.
    if (!accepted.empty()) {
        std::printf("END Corners \n");
        for (int i = 0; i < 4; ++i) {
            const cv::Point c = accepted.back().corners[size_t(i)];
            result.push_back(c);
            std::printf("Corner %d:%d,%d\n", i, c.x, c.y);
        }
        std::fflush(stdout);
    }
    return result;
}

} // namespace CornerDetection

namespace {

/// The largest convex quadrilateral among the picture's contours, rows downward, in source pixels.
std::optional<std::array<cv::Point2f, 4>> largestQuadrilateral(const cv::Mat& source, bool lowAccuracy) {
    cv::Mat grey;
    if (source.channels() == 4)
        cv::cvtColor(source, grey, cv::COLOR_RGBA2GRAY);
    else if (source.channels() == 1)
        grey = source;
    else
        return std::nullopt;
    // Maps reduced pixels back to the source: a longest side of 2048 gives 0.25, so x = 100 found
    // in the small picture becomes 400.
    double scale = 1;
    const int longest = std::max(grey.cols, grey.rows);
    if (lowAccuracy && longest > 512) {
        scale = 512.0 / longest;
        cv::resize(grey, grey, cv::Size(), scale, scale, cv::INTER_AREA);
    }
    cv::Mat edges;
    cv::GaussianBlur(grey, edges, cv::Size(5, 5), 0);
    cv::Canny(edges, edges, 50, 150);
    // The empty kernel means 3 × 3; thickening the edges closes small breaks that would split a
    // page outline.
    cv::dilate(edges, edges, cv::Mat());
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    const double minimumArea = 0.01 * grey.cols * grey.rows;
    double bestArea = 0;
    std::vector<cv::Point> best;
    for (const auto& contour : contours) {
        std::vector<cv::Point> polygon;
        // The tolerance is 2 % of the outline's length, 20 pixels for a perimeter of 1000, so
        // slightly bent sides still reduce to four vertices.
        cv::approxPolyDP(contour, polygon, 0.02 * cv::arcLength(contour, true), true);
        if (polygon.size() != 4 || !cv::isContourConvex(polygon))
            continue;
        const double area = std::fabs(cv::contourArea(polygon));
        if (area > minimumArea && area > bestArea) {
            bestArea = area;
            best = polygon;
        }
    }
    if (best.empty())
        return std::nullopt;
    std::array<cv::Point2f, 4> corners;
    for (size_t i = 0; i < 4; ++i)
        corners[i] = cv::Point2f(float(best[i].x / scale), float(best[i].y / scale));
    return corners;
}

} // namespace

// Type 1 uses contours and type 0 Hough lines; other types return false. The corners array is
// written only on success. For type 1, precision 0 permits shrinking the picture; for type 0,
// precision 0 to 2 becomes level 1 to 3, and other values raise in settingsForLevel.
bool PVPageDetector::detectPageCorners(PVPageCorner* corners, int type, int precision,
                                       const PVImageAdapterRef& adapter) {
    if (corners == nullptr)
        NSException::raise(NSInvalidArgumentException, "corners == NULL");
    if (!adapter || adapter->width() == 0 || adapter->height() == 0)
        return false;
    const double height = double(adapter->height());
    if (type == 1) {
        const auto source = PVSharedCVImage(*adapter);
        if (!source || source->depth() != CV_8U)
            return false;
        std::optional<std::array<cv::Point2f, 4>> quad;
        // An OpenCV failure is reported as "no page found" and does not reach the caller.
        try {
            quad = largestQuadrilateral(*source, precision == 0);
        } catch (const cv::Exception&) {
            return false;
        }
        if (!quad)
            return false;
        // y up: the lower pair has the smaller y; within each pair, left is the smaller x.
        std::array<PVPageCorner, 4> points;
        for (size_t i = 0; i < 4; ++i)
            points[i] = {(*quad)[i].x, height - (*quad)[i].y};
        // Sorting (100, 900), (700, 880), (90, 100), (720, 120) by y puts the two low points
        // first; leftFirst then swaps the upper pair into (100, 900), (700, 880).
        std::sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.y < b.y; });
        auto leftFirst = [](PVPageCorner& a, PVPageCorner& b) {
            if (b.x < a.x)
                std::swap(a, b);
        };
        leftFirst(points[0], points[1]);
        leftFirst(points[2], points[3]);
        corners[0] = points[0]; // bottom-left
        corners[1] = points[1]; // bottom-right
        corners[2] = points[3]; // top-right
        corners[3] = points[2]; // top-left
        return true;
    }
    if (type != 0)
        return false;
    if (adapter->format() != kPVImageFormat_32RGBA && adapter->format() != kPVImageFormat_32BGRA)
        NSException::raise(NSInvalidArgumentException,
                           "image.format != kPVImageFormat_32RGBA && image.format != kPVImageFormat_32BGRA");
    const auto source = PVSharedCVImage(*adapter);
    if (!source || source->type() != CV_8UC4)
        return false;
    std::vector<cv::Point> found;
    try {
        found = CornerDetection::detect(*source, precision + 1);
    } catch (const cv::Exception&) {
        return false;
    }
    if (found.size() < 4)
        return false;
    // Keeps the order built by detect: top-left, top-right, bottom-left, bottom-right. This
    // differs from the type 1 order, so callers must know which type they asked for.
    for (size_t i = 0; i < 4; ++i)
        corners[i] = {double(found[i].x), height - double(found[i].y)};
    return true;
}
