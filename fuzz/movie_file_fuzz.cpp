// Movie files, as a movie texture or a drop opens them: the look at their first bytes that tells a movie by its
// content, the natural size, the frame times and a few frames, as shown and as stored.
#include "NSException.h"
#include "QTMovie.h"

#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader opens files by path; an in-memory file keeps the fuzzer off the disk.
    const int fd = memfd_create("movie", 0);
    if (fd < 0)
        return 0;
    if (write(fd, data, size) == ssize_t(size)) {
        try {
            const std::string path = "/proc/self/fd/" + std::to_string(fd);
            QTMovie::fileLooksLikeMovie(path);
            if (auto movie = QTMovie::movieWithFile(path)) {
                std::shared_ptr<NSBitmapImageRep> reuse = movie->posterImage();
                const QTTime end = movie->duration();
                reuse = movie->frameImageAtTime({end.value / 2, end.timeScale}, nullptr, reuse);
                movie->frameImageAtTime({end.value + 1, end.timeScale}, nullptr, reuse);
                movie->frameImageAtTime({0, end.timeScale}, nullptr, nullptr, QTMovieShape::stored);
            }
        } catch (const NSException&) {
        }
    }
    close(fd);
    return 0;
}
