#pragma once
#include <filesystem>
#include <functional>
#include <memory>

class QWidget;

/// The camera capture window: the user takes a picture or records a movie, and the application then offers to
/// add it to the current document. The program's implementation runs on Qt Multimedia; tests give a fake.
class YKCameraCaptureController {
public:
    virtual ~YKCameraCaptureController() = default;
    /// Shows the capture window and returns when the user is done with it.
    virtual void showCaptureWindow() = 0;
    /// What the last session left: a recorded movie and where it is; a saved picture and where it is.
    virtual bool recordedMovie() const = 0;
    virtual std::filesystem::path moviePath() const = 0;
    virtual bool savedPicture() const = 0;
    virtual std::filesystem::path picturePath() const = 0;
};

/// Makes the capture controller on first use; nullptr when there is no camera support.
using YKCameraCaptureFactory = std::function<std::unique_ptr<YKCameraCaptureController>()>;
