#include "VLUninterruptedWork.h"

#include <QCoreApplication>
#include <QTimer>

#include <utility>
#include <vector>

namespace {

int underWay = 0;
std::vector<std::function<void()>> waiting;

void runWaiting() {
    if (underWay > 0)
        return; // another piece of work began meanwhile; its end runs them
    for (auto& action : std::exchange(waiting, {}))
        action();
}

} // namespace

VLUninterruptedWork::VLUninterruptedWork() { ++underWay; }

VLUninterruptedWork::~VLUninterruptedWork() {
    // From the event loop, not from inside the function whose work just ended.
    if (--underWay == 0 && !waiting.empty())
        QTimer::singleShot(0, QCoreApplication::instance(), runWaiting);
}

bool VLUninterruptedWork::isUnderWay() { return underWay > 0; }

void VLUninterruptedWork::whenIdle(std::function<void()> action) {
    if (underWay == 0) {
        action();
        return;
    }
    waiting.push_back(std::move(action));
}
