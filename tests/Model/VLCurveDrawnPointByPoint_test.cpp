// A curve drawn point by point as the Bézier tool draws it: each press one undo step that adds a vertex and places
// the automatic handles. Its tracks come out exactly as the plain keying (every write keying the whole curve at once)
// makes them, state by state through a set of drawings, drags, pastes and splits and their undo; an undo of a drawn
// point gives every point's tracks back bit for bit; and what a press writes does not grow with the curve.
#include "ModelTestSupport.h"

#include "NSNotificationCenter.h"
#include "VLCurveClipboard.h"
#include "VLPointStack.h"
#include "VLUndoGroup.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <functional>
#include <string>

namespace {

/// Every keyframe of every track of every point of the target's curves, in the stored form, with each curve's
/// point count and kind: two targets with the same bytes hold the same curves bit for bit.
std::vector<uint8_t> curveState(const VLMorphTarget& target) {
    std::vector<uint8_t> bytes;
    auto put = [&](uint64_t value) {
        for (int i = 0; i < 8; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    put(target.curveCount());
    for (uint64_t c = 0; c < target.curveCount(); ++c) {
        const auto curve = target.curveAtIndex(static_cast<int64_t>(c));
        put(curve->pointCount());
        put((curve->isBezier() ? 1u : 0u) | (curve->isClosed() ? 2u : 0u));
        for (const auto& point : curve->points()) {
            const auto* smart = dynamic_cast<const VLSmartPoint*>(point.get());
            EXPECT_NE(smart, nullptr);
            if (!smart)
                continue;
            put(smart->stackCount());
            for (const auto& track : smart->stacks()) {
                put(static_cast<uint64_t>(track->coordCount()));
                for (const _VLSmartCoord& record : track->keyframes()) {
                    uint8_t stored[VLSmartCoordArchiveSize];
                    VLSmartCoordToArchive(record, stored);
                    bytes.insert(bytes.end(), stored, stored + VLSmartCoordArchiveSize);
                }
            }
        }
    }
    return bytes;
}

/// One keyframe of one track, with where it sits: curve, point, stack and key index.
struct KeyAt {
    std::size_t curve, point, stack, key;
    _VLSmartCoord record;
};

/// Every keyframe of the target's curves, with each curve's and point's and track's size, as the states a scenario
/// passes through are compared: the layout must agree exactly, key times too; positions and shapes within a few
/// units in the last place, which is all two ways of computing one float may differ by.
struct Tracks {
    std::vector<std::pair<std::string, uint64_t>> layout; // each count and kind, with what it counts
    std::vector<KeyAt> keys;
};

Tracks tracksOf(const VLMorphTarget& target) {
    Tracks t;
    t.layout.emplace_back("curves", target.curveCount());
    for (uint64_t c = 0; c < target.curveCount(); ++c) {
        const auto curve = target.curveAtIndex(static_cast<int64_t>(c));
        const std::string named = "curve " + std::to_string(c);
        t.layout.emplace_back(named + " points", curve->pointCount());
        t.layout.emplace_back(named + " kind", (curve->isBezier() ? 1u : 0u) | (curve->isClosed() ? 2u : 0u));
        std::size_t p = 0;
        for (const auto& point : curve->points()) {
            const auto* smart = dynamic_cast<const VLSmartPoint*>(point.get());
            if (!smart) {
                ADD_FAILURE() << "curve " << c << " point " << p << " is not a smart point";
                continue;
            }
            t.layout.emplace_back(named + " point " + std::to_string(p) + " tracks", smart->stackCount());
            std::size_t s = 0;
            for (const auto& track : smart->stacks()) {
                t.layout.emplace_back(named + " point " + std::to_string(p) + " stack " + std::to_string(s) + " keys",
                                      static_cast<uint64_t>(track->coordCount()));
                std::size_t k = 0;
                for (const _VLSmartCoord& record : track->keyframes())
                    t.keys.push_back({c, p, s, k++, record});
                ++s;
            }
            ++p;
        }
    }
    return t;
}

bool closeFloat(float a, float b) {
    return std::fabs(a - b) <= 4 * std::numeric_limits<float>::epsilon() * std::max({1.0f, std::fabs(a), std::fabs(b)});
}

/// Empty when `got` holds what `want` holds; else the first difference, in words.
std::string differenceOf(const Tracks& got, const Tracks& want) {
    for (std::size_t i = 0; i < std::min(got.layout.size(), want.layout.size()); ++i)
        if (got.layout[i] != want.layout[i])
            return got.layout[i].first + ": " + std::to_string(got.layout[i].second) + ", expected " +
                   want.layout[i].first + ": " + std::to_string(want.layout[i].second);
    if (got.layout.size() != want.layout.size())
        return "the curves hold " + std::to_string(got.layout.size()) + " counts, expected " +
               std::to_string(want.layout.size());
    for (std::size_t i = 0; i < got.keys.size(); ++i) {
        const KeyAt& g = got.keys[i];
        const KeyAt& w = want.keys[i];
        const auto& a = g.record;
        const auto& b = w.record;
        const bool sameTime = a.time.timeValue == b.time.timeValue && a.time.timeScale == b.time.timeScale &&
                              a.time.special == b.time.special;
        const bool samePlace = closeFloat(a.location[0], b.location[0]) && closeFloat(a.location[1], b.location[1]);
        const bool sameShape = closeFloat(a.catmull[0], b.catmull[0]) && closeFloat(a.catmull[1], b.catmull[1]) &&
                               closeFloat(a.catmull[2], b.catmull[2]);
        if (sameTime && samePlace && sameShape)
            continue;
        std::ostringstream out;
        out << "curve " << g.curve << " point " << g.point << " stack " << g.stack << " key " << g.key << ": time "
            << a.time.timeValue << "/" << a.time.timeScale << " at (" << a.location[0] << ", " << a.location[1]
            << ") shaped (" << a.catmull[0] << ", " << a.catmull[1] << ", " << a.catmull[2] << "), expected time "
            << b.time.timeValue << "/" << b.time.timeScale << " at (" << b.location[0] << ", " << b.location[1]
            << ") shaped (" << b.catmull[0] << ", " << b.catmull[1] << ", " << b.catmull[2] << ")";
        return out.str();
    }
    return {};
}

/// A target of two pictures (the second a movie of 1/24 s frames when asked) and the animated warp stack, as a
/// user draws on it: every gesture one undo step.
struct DrawingFixture : ModelFixture {
    explicit DrawingFixture(bool movie = false) : ModelFixture(movie ? 1 : 2) {
        if (movie) {
            undo()->disableUndoRegistration();
            target->addTexture(std::make_shared<StandInMovieTexture>());
            undo()->enableUndoRegistration();
            undo()->removeAllActions();
        }
    }

    std::shared_ptr<VLCurve> newCurve(bool bezier) {
        VLUndoGroup group(undo());
        return target->curveAtIndex(static_cast<int64_t>(bezier ? target->addBezierCurve() : target->addCurve()));
    }
    /// One press of the drawing tool without a drag: the vertex, its automatic handles, and the manipulation the
    /// press opens and its release closes.
    void click(VLCurve& curve, float x, float y) {
        VLUndoGroup group(undo());
        const float at[2] = {x, y};
        curve.addPointWithCoords(at);
        curve.setAutoBezierHandles();
        target->startManipulatingCurves();
        target->stopManipulatingCurves();
    }
    /// A press that pulls the new vertex's outgoing handle out to (hx, hy) on stack `stack`, the incoming handle
    /// mirrored, as the editor's drag does.
    void clickAndPull(VLCurve& curve, float x, float y, float hx, float hy, int64_t stack) {
        VLUndoGroup group(undo());
        const float at[2] = {x, y};
        curve.addPointWithCoords(at);
        curve.setAutoBezierHandles();
        target->startManipulatingCurves();
        const uint64_t out = curve.pointCount() - 1;
        const float handle[2] = {hx, hy};
        const float mirrored[2] = {2 * x - hx, 2 * y - hy};
        curve.pointAtIndex(out)->setCoords(handle, stack);
        curve.pointAtIndex(out - 2)->setCoords(mirrored, stack);
        target->stopManipulatingCurves();
    }
    void close(VLCurve& curve) {
        VLUndoGroup group(undo());
        curve.setIsClosed(true);
        curve.setAutoBezierHandles();
    }
    /// A drag of the whole curve, from its anchored points, through `steps` steps.
    void drag(VLCurve& curve, const std::function<void(VLCurve&, int step)>& step, int steps) {
        VLUndoGroup group(undo());
        curve.anchorPoints();
        target->startManipulatingCurves();
        for (int i = 1; i <= steps; ++i)
            step(curve, i);
        target->stopManipulatingCurves();
    }
};

/// Runs `gestures` (each a function making one undo step) and returns every state on the way: after each gesture,
/// then after undoing each in turn. Redoing each again must give the states after the gestures back exactly.
std::vector<Tracks> statesOf(DrawingFixture& f, const std::vector<std::function<void()>>& gestures) {
    std::vector<std::vector<uint8_t>> forward{curveState(*f.target)};
    std::vector<Tracks> states;
    for (const auto& gesture : gestures) {
        gesture();
        forward.push_back(curveState(*f.target));
        states.push_back(tracksOf(*f.target));
    }
    for (std::size_t i = gestures.size(); i > 0; --i) {
        f.undo()->undo();
        EXPECT_EQ(curveState(*f.target), forward[i - 1]) << "undo of gesture " << i;
        states.push_back(tracksOf(*f.target));
    }
    for (std::size_t i = 1; i <= gestures.size(); ++i) {
        f.undo()->redo();
        EXPECT_EQ(curveState(*f.target), forward[i]) << "redo of gesture " << i;
    }
    return states;
}

/// Positions of a traced outline: a wobbly arc, with a repeated point and three points on one line among them.
std::vector<std::array<float, 2>> outline(int count) {
    std::vector<std::array<float, 2>> points;
    for (int k = 0; k < count; ++k) {
        const float a = 5.5f * float(k) / float(count);
        const float r = 0.3f + 0.04f * std::sin(7.0f * a);
        points.push_back({0.5f + r * std::cos(a), 0.5f + r * std::sin(a)});
    }
    if (count > 6) {
        points[4] = points[3]; // clicked twice in one place
        points[6] = {points[5][0] + 0.1f, points[5][1]}, points[7] = {points[5][0] + 0.2f, points[5][1]}; // a line
    }
    return points;
}

struct Scenario {
    const char* name;
    bool movie;
    std::function<std::vector<std::function<void()>>(DrawingFixture&)> gestures;
};

// Drawings that pass through the paths where a curve gathers its keys instead of keying after each write: presses
// with automatic handles, pulled handles, keys shaped by hand, times off a movie's frame grid, drags of the whole
// curve and of one vertex, pastes at two times, splits.
const std::vector<Scenario>& scenarios() {
    static const std::vector<Scenario> all{
        {"an open Bézier curve drawn and closed",
         false,
         [](DrawingFixture& f) {
             auto curve = f.newCurve(true);
             std::vector<std::function<void()>> g;
             for (const auto& p : outline(14))
                 g.push_back([&f, curve, p] { f.click(*curve, p[0], p[1]); });
             g.push_back([&f, curve] { f.close(*curve); });
             return g;
         },},
        {"a polygon drawn with automatic handles",
         false,
         [](DrawingFixture& f) {
             auto curve = f.newCurve(false);
             std::vector<std::function<void()>> g;
             for (const auto& p : outline(9))
                 g.push_back([&f, curve, p] { f.click(*curve, p[0], p[1]); });
             g.push_back([&f, curve] { f.close(*curve); });
             return g;
         },},
        {"drawn over time on a movie, with shaped keys and pulled handles",
         true,
         [](DrawingFixture& f) {
             auto curve = f.newCurve(true);
             const auto points = outline(12);
             std::vector<std::function<void()>> g;
             auto at = [&f](double s) { return [&f, s] { f.document.setEditingTime(seconds(s)); }; };
             for (int k = 0; k < 12; ++k) {
                 const auto p = points[size_t(k)];
                 if (k == 7)
                     g.push_back([&f, curve] {
                         // A key of a handle shaped by hand: keying the curve again at its time resets its shape.
                         VLUndoGroup group(f.undo());
                         const auto point = std::dynamic_pointer_cast<VLSmartPoint>(curve->pointAtIndex(2));
                         const float location[2] = {0.3f, 0.7f};
                         const float shape[3] = {0.1f, 0.9f, 0.2f};
                         point->stackAtIndex(1)->moveKeyframeAtIndex(0, location, shape);
                     });
                 if (k == 8)
                     g.push_back([&f, curve, at] {
                         at(7.0 / 24)();
                         f.clickAndPull(*curve, 0.45f, 0.52f, 0.5f, 0.6f, 1);
                     });
                 if (k == 10)
                     g.push_back([&f, curve, at] {
                         at(0)();
                         f.clickAndPull(*curve, 0.2f, 0.2f, 0.25f, 0.15f, 0);
                     });
                 g.push_back([&f, curve, p, k, at] {
                     if (k == 4)
                         at(0.5)();
                     f.click(*curve, p[0], p[1]);
                 });
             }
             g.push_back([&f, curve, at] {
                 at(1)();
                 f.close(*curve);
             });
             return g;
         },},
        {"a drawn curve dragged, scaled and rotated",
         false,
         [](DrawingFixture& f) {
             auto curve = f.newCurve(true);
             std::vector<std::function<void()>> g;
             for (const auto& p : outline(7))
                 g.push_back([&f, curve, p] { f.click(*curve, p[0], p[1]); });
             g.push_back([&f, curve] {
                 f.drag(
                     *curve,
                     [](VLCurve& c, int i) {
                         const float o[2] = {0.01f * float(i), -0.02f * float(i)};
                         c.translateFromAnchoredBy(o, 0, false);
                     },
                     4);
             });
             g.push_back([&f, curve] {
                 f.document.setEditingTime(seconds(0.25));
                 f.drag(
                     *curve,
                     [](VLCurve& c, int i) {
                         const float o[2] = {-0.01f * float(i), 0.005f * float(i)};
                         c.translateFromAnchoredBy(o, 1, true);
                     },
                     3);
             });
             g.push_back([&f, curve] {
                 f.drag(
                     *curve,
                     [](VLCurve& c, int i) {
                         c.scaleFromAnchoredFromRect(CGRectMake(0.2, 0.2, 0.5, 0.5),
                                                     CGRectMake(0.2, 0.2, 0.5 + 0.05 * i, 0.5 - 0.03 * i), 2, false);
                     },
                     3);
             });
             g.push_back([&f, curve] {
                 const float center[2] = {0.5f, 0.5f};
                 f.drag(
                     *curve, [&](VLCurve& c, int i) { c.rotateFromAnchoredBy(0.1f * float(i), center, 1.5f, 0, true); },
                     2);
             });
             g.push_back([&f, curve] {
                 // An anchor dragged with its two handles, as the editor moves one vertex.
                 f.drag(
                     *curve,
                     [](VLCurve& c, int i) {
                         for (uint64_t k = 9; k <= 11; ++k) {
                             float p[2];
                             c.pointAtIndex(k)->getCoords(p, 1);
                             p[0] += 0.01f * float(i);
                             c.pointAtIndex(k)->setCoords(p, 1);
                         }
                     },
                     3);
             });
             return g;
         },},
        {"a drawn curve pasted twice and split",
         false,
         [](DrawingFixture& f) {
             auto curve = f.newCurve(true);
             std::vector<std::function<void()>> g;
             for (const auto& p : outline(6))
                 g.push_back([&f, curve, p] { f.click(*curve, p[0], p[1]); });
             g.push_back([&f, curve] { f.close(*curve); });
             g.push_back([&f, curve] {
                 const float offset[2] = {0.05f, -0.05f};
                 VLPasteCurves(*f.target, VLCurvesFromPasteboardData(VLCurvesPasteboardData({curve})), offset, "paste");
             });
             g.push_back([&f, curve] {
                 f.document.setEditingTime(seconds(0.5));
                 const float offset[2] = {0.1f, -0.1f};
                 VLPasteCurves(*f.target, VLCurvesFromPasteboardData(VLCurvesPasteboardData({curve})), offset, "paste");
             });
             for (int64_t segment : {1, 5, 0})
                 g.push_back([&f, curve, segment] {
                     VLUndoGroup group(f.undo());
                     const float near[2] = {0.5f, 0.8f};
                     curve->insertControlPointWithCoords(near, segment, 0);
                     curve->setAutoBezierHandles();
                 });
             return g;
         },},
    };
    return all;
}

TEST(VLCurveDrawnPointByPoint, TracksComeOutAsKeyingEveryWriteMakesThem) {
    for (const auto& scenario : scenarios()) {
        std::vector<Tracks> reference;
        {
            struct PlainKeying {
                PlainKeying() { VLCurve::setKeysEveryWriteAtOnce(true); }
                ~PlainKeying() { VLCurve::setKeysEveryWriteAtOnce(false); }
            } plain;
            DrawingFixture f(scenario.movie);
            reference = statesOf(f, scenario.gestures(f));
        }
        DrawingFixture f(scenario.movie);
        const auto states = statesOf(f, scenario.gestures(f));
        ASSERT_EQ(states.size(), reference.size()) << scenario.name;
        const std::size_t gestures = states.size() / 2;
        for (std::size_t i = 0; i < states.size(); ++i) {
            const std::string difference = differenceOf(states[i], reference[i]);
            EXPECT_EQ(difference, "") << scenario.name << ", "
                                      << (i < gestures ? "after gesture " + std::to_string(i + 1)
                                                       : "after undoing gesture " + std::to_string(2 * gestures - i));
        }
    }
}

TEST(VLCurveDrawnPointByPoint, UndoOfADrawnPointGivesEveryTrackBackBitForBit) {
    // A long outline on a movie and a still picture, some presses pulling the new handle out, some later in the
    // morph: each press undone and redone at once.
    DrawingFixture f(true);
    auto curve = f.newCurve(true);
    const auto points = outline(48);
    for (int k = 0; k < 48; ++k) {
        if (k == 20)
            f.document.setEditingTime(seconds(0.5));
        if (k == 36)
            f.document.setEditingTime(seconds(0));
        const auto before = curveState(*f.target);
        const auto p = points[size_t(k)];
        if (k % 5 == 2)
            f.clickAndPull(*curve, p[0], p[1], p[0] + 0.03f, p[1] - 0.02f, k % 3);
        else
            f.click(*curve, p[0], p[1]);
        const auto after = curveState(*f.target);
        f.undo()->undo();
        ASSERT_EQ(curveState(*f.target), before) << "press " << k;
        f.undo()->redo();
        ASSERT_EQ(curveState(*f.target), after) << "press " << k;
    }
    // Back to the empty curve, press by press, and all the way forward again.
    const auto drawn = curveState(*f.target);
    while (curve->pointCount() > 0)
        f.undo()->undo();
    EXPECT_EQ(curve->pointCount(), 0u);
    for (int k = 0; k < 48; ++k)
        f.undo()->redo();
    EXPECT_EQ(curveState(*f.target), drawn);
}

TEST(VLCurveDrawnPointByPoint, APressWritesNoMoreOnALongerCurve) {
    // What a press changes (its change notices: one for every point, track and key it writes) is the same at the
    // 10th and the 80th point: a new vertex, its two neighbours' handles, its selection.
    DrawingFixture f;
    auto curve = f.newCurve(true);
    int notices = 0, keys = 0;
    auto noticed = f.document.notificationCenter().addObserverForName(VLDocumentDidChangeNotification, &f.document,
                                                                      [&](const NSNotification&) { ++notices; });
    auto keyed = NSNotificationCenter::defaultCenter().addObserverForName(VLKeyframeAddedNotification, nullptr,
                                                                          [&](const NSNotification&) { ++keys; });
    const auto points = outline(80);
    std::vector<std::pair<int, int>> perPress;
    for (const auto& p : points) {
        notices = keys = 0;
        f.click(*curve, p[0], p[1]);
        perPress.emplace_back(notices, keys);
    }
    EXPECT_EQ(perPress[79], perPress[9]);
    EXPECT_EQ(perPress[9].second, 3 * static_cast<int>(f.target->stackCount())) << "the new vertex's keys only";
}

} // namespace
