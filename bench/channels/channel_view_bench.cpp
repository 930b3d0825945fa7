// Painting the curve editor against its floor: the same curve samples evaluated and drawn as one polyline.
#include "YKChannelView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cmath>

namespace {
constexpr int kWidth = 1600, kHeight = 400;

QApplication& application() {
    static int argc = 1;
    static char name[] = "velora-bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

/// A Hermite channel of 1,000 keys a hundredth of a second apart over the view's 0..10 s window.
std::shared_ptr<YKKeyFramedChannel> thousandKeyChannel() {
    auto channel = std::make_shared<YKKeyFramedChannel>("bench");
    for (int i = 0; i < 1000; ++i)
        channel->setValueHermiteValueForKeyframe(1.5f * std::sin(0.05f * float(i)),
                                                 yk_hermiteDataWithTCB(0.1f * float(i % 3), 0.2f * float(i % 2), 0),
                                                 *YKTime::timeWithReal(float(i) * 0.01f));
    return channel;
}

/// The whole view: background, time line, curve and its 1,000 key squares.
void paintChannelView(benchmark::State& state) {
    application();
    YKChannelView view;
    view.resize(kWidth, kHeight);
    view.setPrimaryChannel(thousandKeyChannel());
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(paintChannelView)->Unit(benchmark::kMillisecond);

/// The peer: the same 801 samples evaluated and stroked as one polyline of the same width.
void paintPolylineDirectly(benchmark::State& state) {
    application();
    const auto channel = thousandKeyChannel();
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    std::vector<QPointF> points(kWidth / 2 + 1);
    YKTime time;
    for (auto _ : state) {
        for (size_t i = 0; i < points.size(); ++i) {
            const float t = 10.0f * float(i) / float(points.size() - 1);
            time.setTime(t);
            points[i] = QPointF(t * kWidth / 10, (channel->valueInUserUnitForTime(time) + 2) * kHeight / 4);
        }
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(Qt::magenta, 2.5));
        painter.drawPolyline(points.data(), int(points.size()));
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(paintPolylineDirectly)->Unit(benchmark::kMillisecond);
} // namespace
