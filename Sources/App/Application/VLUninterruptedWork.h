#pragma once
#include <functional>

/// Work on the main thread that lets the event loop run between its pieces, so that its progress repaints (a package
/// read or written, pictures and movies imported), and must not be entered half way by what comes from outside
/// meanwhile: a document handed over by another start of the program opens once the work is done, not inside it.
/// While any such work lives, `whenIdle` keeps what it is given; the end of the last one runs it from the event loop,
/// in the order given. Main thread only.
class VLUninterruptedWork {
public:
    VLUninterruptedWork();
    ~VLUninterruptedWork();
    VLUninterruptedWork(const VLUninterruptedWork&) = delete;
    VLUninterruptedWork& operator=(const VLUninterruptedWork&) = delete;

    /// Whether any such work is under way.
    static bool isUnderWay();
    /// Runs `action` now, or once no such work is under way.
    static void whenIdle(std::function<void()> action);
};
