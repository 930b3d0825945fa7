#include "PVCodecThreadPriority.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

void PVRunCreatingLowerPriorityThreads(int increment, const std::function<void()>& start) {
    std::exception_ptr raised;
    std::thread opener([&] {
        // On Linux the niceness belongs to each thread, and a new thread starts with its creator's.
        const auto self = static_cast<id_t>(gettid());
        errno = 0;
        const int current = getpriority(PRIO_PROCESS, self);
        if (increment > 0 && errno == 0)
            setpriority(PRIO_PROCESS, self, std::min(current + increment, 19));
        try {
            start();
        } catch (...) {
            raised = std::current_exception();
        }
    });
    opener.join();
    if (raised)
        std::rethrow_exception(raised);
}
