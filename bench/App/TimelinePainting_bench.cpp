// Painting the document timeline into a 1920 x 400 picture beside QPainter filling the same rectangles directly,
// in the same run. The timeline walks the model (targets, rows, transitions, curves and their keyframes) and draws
// its nine-part artwork and labels; the peer only fills the rectangles it ends up covering. Goal: at most 1.5 times
// the peer.
//
//   BM_TimelinePaint / BM_FillSameRectangles  <= 1.5
#include "BenchApplication.h"
#include "PMMovieTexture.h"
#include "PMTexture.h"
#include "NSUndoManager.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLMorphTarget.h"
#include "VLMorphTransition.h"
#include "VLPoint.h"
#include "VLStack.h"
#include "VLTimeline.h"
#include "YKTime.h"
#include "YKTimebase.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>
#include <set>
#include <vector>

namespace {

constexpr int targetCount = 20;
constexpr int curvesPerTarget = 100;
constexpr int keyframesPerCurve = 50;
constexpr double targetSeconds = 3;
constexpr double zoom = 29.8; // the 20 targets fill the 1920-pixel width

/// A movie texture as long as a target, at 24 frames a second, without a movie file: the timeline needs only its
/// times.
struct TargetLongMovie : PMMovieTexture {
    TargetLongMovie() {
        setTimebase(YKTimebase::timebaseWithPeriod(YKTimeValueMake(24, 1), YKTimeValueZero,
                                                   YKTimeValueMake(24, int64_t(targetSeconds * 24))));
    }
};

/// 20 targets of a movie and a picture (three rows), each with 100 curves keyed 50 times on the movie and warp
/// rows, one selected.
struct Scene {
    VLDocument document;
    VLTimeline timeline;
    QImage image{1920, 400, QImage::Format_ARGB32_Premultiplied};
    std::vector<QRect> rectangles;

    Scene() {
        for (int i = 1; i < targetCount; ++i)
            document.addMorphTarget();
        document.undoManager()->disableUndoRegistration();
        for (const auto& target : document.morphTargets()) {
            while (target->stackCount() < 3)
                target->addTexture(std::make_shared<PMTexture>());
            target->replaceTextureAtIndex(0, std::make_shared<TargetLongMovie>());
            target->setDuration(YKTimeValueMake(600, int64_t(targetSeconds * 600)));
            target->createTransitionsFromTextures();
            target->warpStack()->setAnimated(true);
            document.selectMorphTarget(target.get());
            const int64_t warp = int64_t(target->stackCount() - 1);
            for (int c = 0; c < curvesPerTarget; ++c) {
                const uint64_t index = target->addCurve();
                const float at[2] = {0.1f + 0.001f * float(c), 0.5f};
                target->curves()[index]->addPointWithCoords(at);
            }
            for (int k = 0; k < keyframesPerCurve; ++k) {
                document.setEditingTime(YKTimeValueAdd(target->startTime(), YKTimeValueMake(24, k)));
                for (const auto& curve : target->curves()) {
                    const float moved[2] = {0.2f, 0.1f + 0.01f * float(k)};
                    curve->pointAtIndex(0)->setCoords(moved, warp);
                    curve->pointAtIndex(0)->setCoords(moved, 0);
                }
            }
        }
        document.undoManager()->enableUndoRegistration();
        timeline.resize(1920, 400);
        timeline.setDocument(&document);
        timeline.setZoom(zoom);
        timeline.resize(1920, 400);
        collectRectangles();
    }

    /// What the timeline covers: targets, rows, transitions and one mark per distinct keyframe time and row.
    void collectRectangles() {
        rectangles.push_back(QRect(0, 16, 1920, 384));
        for (const auto& target : document.morphTargets()) {
            rectangles.push_back(timeline.morphTargetRect(*target));
            for (int32_t i = 0; i < int32_t(target->stackCount()); ++i)
                rectangles.push_back(timeline.stackRect(i, *target));
            for (int32_t i = 0; i < int32_t(target->transitions().size()); ++i)
                rectangles.push_back(timeline.transitionRect(i, *target));
            const int32_t warp = int32_t(target->stackCount() - 1);
            for (const int32_t keyed : {0, warp}) {
                const QRect row = timeline.stackRect(keyed, *target);
                const double offset = YKTimeValueGetSeconds(target->startTime());
                std::set<double> times;
                for (const auto& curve : target->curves())
                    for (const auto& key : curve->allKeyframesOfStack(uint64_t(keyed)))
                        times.insert(key->seconds());
                for (double t : times) {
                    const int x0 = int(timeline.coordinateFromTime(t, offset));
                    const int x1 = int(timeline.coordinateFromTime(t + 1.0 / 24, offset));
                    rectangles.push_back(QRect(x0, row.y() + 13, std::max(1, x1 - x0), 10));
                    rectangles.push_back(QRect(x0, row.y() + 13, std::max(1, x1 - x0), 10)); // selected curve's mark
                }
                rectangles.push_back(QRect(row.x(), row.y() + 23, row.width(), 8)); // active state
            }
        }
        rectangles.push_back(QRect(0, 16, 100, 384)); // channel-header column
        rectangles.push_back(QRect(0, 0, 1920, 16));  // time header
    }
};

Scene& scene() {
    benchApplication();
    static Scene* made = new Scene;
    return *made;
}

void BM_TimelinePaint(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        QPainter painter(&s.image);
        s.timeline.drawRect(painter, QRect(0, 0, 1920, 400));
        painter.end();
        benchmark::DoNotOptimize(s.image.constBits());
    }
}
BENCHMARK(BM_TimelinePaint)->Unit(benchmark::kMillisecond);

void BM_FillSameRectangles(benchmark::State& state) {
    Scene& s = scene();
    const QColor colours[3] = {QColor(200, 200, 200), QColor(140, 175, 255), QColor(230, 230, 230)};
    for (auto _ : state) {
        QPainter painter(&s.image);
        size_t n = 0;
        for (const QRect& r : s.rectangles)
            painter.fillRect(r, colours[n++ % 3]);
        painter.end();
        benchmark::DoNotOptimize(s.image.constBits());
    }
    state.counters["rectangles"] = double(s.rectangles.size());
}
BENCHMARK(BM_FillSameRectangles)->Unit(benchmark::kMillisecond);

} // namespace
