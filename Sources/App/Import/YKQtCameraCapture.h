#pragma once
#include "YKCameraCaptureController.h"

#include <filesystem>
#include <memory>

/// The camera capture window on Qt Multimedia: a live preview of the first camera, Take Picture (saved as a JPEG
/// in the user's Pictures folder), Record / Stop (a movie in the Videos folder) and Done.
class YKQtCameraCapture : public YKCameraCaptureController {
public:
    /// nullptr when the system has no camera.
    static std::unique_ptr<YKCameraCaptureController> create();

    void showCaptureWindow() override;
    bool recordedMovie() const override { return recordedMovie_; }
    std::filesystem::path moviePath() const override { return moviePath_; }
    bool savedPicture() const override { return savedPicture_; }
    std::filesystem::path picturePath() const override { return picturePath_; }

private:
    bool recordedMovie_ = false;
    bool savedPicture_ = false;
    std::filesystem::path moviePath_;
    std::filesystem::path picturePath_;
};
