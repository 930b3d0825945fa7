/*
 * Runs one camera session in a modal window built on Qt Multimedia. Each call first clears the
 * previous results, then wires camera, picture capture, recorder and preview into one capture
 * session and blocks until the window closes. Button handlers start the captures, while the
 * signals from Qt Multimedia set the result flags and the final paths. The caller reads those
 * results after the call returns.
 */
#include "YKQtCameraCapture.h"

#include "VLInterfaceText.h"
#include "YKStandardFolders.h"

#include <QCamera>
#include <QDateTime>
#include <QDialog>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaRecorder>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace fs = std::filesystem;

namespace {
/// A new file name in the user's folder of that kind ("Velora Capture 2026-12-12 20.04.05.<extension>").
fs::path captureFile(const char* kind, const char* fallback, const char* extension) {
    // Falls back to the temporary folder when the user folder is unknown. The error_code overload
    // keeps a folder that can't be created from throwing here; the path is returned all the same.
    fs::path folder = YKXDGUserDirectory(kind, fallback).value_or(fs::temp_directory_path());
    std::error_code error;
    fs::create_directories(folder, error);
    // Without an AM/PM marker Qt reads hh as the 24-hour clock, so five seconds past 8:04 in the
    // evening becomes 20.04.05.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"));
    return folder / ("Velora Capture " + stamp.toStdString() + extension);
}
} // namespace

std::unique_ptr<YKCameraCaptureController> YKQtCameraCapture::create() {
    // Checked before construction, so a machine with no video input gets no controller at all.
    if (QMediaDevices::videoInputs().isEmpty())
        return nullptr;
    return std::make_unique<YKQtCameraCapture>();
}

void YKQtCameraCapture::showCaptureWindow() {
    recordedMovie_ = savedPicture_ = false;
    moviePath_.clear();
    picturePath_.clear();

    QDialog window;
    window.setWindowTitle(VLLocalizedText("camera_capture_title"));
    window.resize(680, 560);
    auto* layout = new QVBoxLayout(&window);
    auto* preview = new QVideoWidget(&window);
    layout->addWidget(preview, 1);
    auto* status = new QLabel(&window);
    layout->addWidget(status);
    auto* buttons = new QHBoxLayout;
    auto* takePicture = new QPushButton(VLLocalizedText("camera_take_picture"), &window);
    auto* record = new QPushButton(VLLocalizedText("camera_record"), &window);
    auto* done = new QPushButton(VLLocalizedText("camera_done"), &window);
    buttons->addWidget(takePicture);
    buttons->addWidget(record);
    buttons->addStretch();
    buttons->addWidget(done);
    layout->addLayout(buttons);

    // Locals are destroyed in reverse order: the session goes first, then the recorder, image
    // capture and camera it refers to, and last the window that owns the preview.
    QCamera camera(QMediaDevices::defaultVideoInput());
    QImageCapture imageCapture;
    QMediaRecorder recorder;
    QMediaCaptureSession session;
    session.setCamera(&camera);
    session.setImageCapture(&imageCapture);
    session.setRecorder(&recorder);
    session.setVideoOutput(preview);

    QObject::connect(&camera, &QCamera::errorOccurred, &window,
                     [status](QCamera::Error, const QString& message) { status->setText(message); });
    QObject::connect(takePicture, &QPushButton::clicked, &window, [&] {
        picturePath_ = captureFile("PICTURES", "Pictures", ".jpg");
        imageCapture.captureToFile(QString::fromStdString(picturePath_.string()));
    });
    // A click only requests a picture; the flag waits for this signal, which also brings the name
    // of the file really written.
    QObject::connect(&imageCapture, &QImageCapture::imageSaved, &window, [&](int, const QString& file) {
        picturePath_ = file.toStdString();
        savedPicture_ = true;
        status->setText(file);
    });
    QObject::connect(&imageCapture, &QImageCapture::errorOccurred, &window,
                     [status](int, QImageCapture::Error, const QString& message) { status->setText(message); });
    // One button both starts and stops, and the recorder's own state decides which.
    QObject::connect(record, &QPushButton::clicked, &window, [&] {
        if (recorder.recorderState() == QMediaRecorder::RecordingState) {
            recorder.stop();
            record->setText(VLLocalizedText("camera_record"));
            return;
        }
        moviePath_ = captureFile("VIDEOS", "Videos", ".mp4");
        recorder.setOutputLocation(QUrl::fromLocalFile(QString::fromStdString(moviePath_.string())));
        recorder.record();
        record->setText(VLLocalizedText("camera_stop_recording"));
    });
    // The recorder may write somewhere other than the requested location, so the path follows what
    // it reports.
    QObject::connect(&recorder, &QMediaRecorder::actualLocationChanged, &window,
                     [&](const QUrl& location) { moviePath_ = location.toLocalFile().toStdString(); });
    // A stop counts as a movie only when a path is known and the recorder reports no error.
    QObject::connect(&recorder, &QMediaRecorder::recorderStateChanged, &window, [&](QMediaRecorder::RecorderState state) {
        if (state == QMediaRecorder::StoppedState && !moviePath_.empty() && recorder.error() == QMediaRecorder::NoError)
            recordedMovie_ = true;
    });
    QObject::connect(&recorder, &QMediaRecorder::errorOccurred, &window,
                     [status](QMediaRecorder::Error, const QString& message) { status->setText(message); });
    QObject::connect(done, &QPushButton::clicked, &window, &QDialog::accept);

    camera.start();
    // The nested event loop delivers the signals above while this function's locals, which the
    // handlers capture by reference, are still alive.
    window.exec();
    // The window can be closed in the middle of a recording, so that recording is stopped before
    // the camera.
    if (recorder.recorderState() == QMediaRecorder::RecordingState)
        recorder.stop();
    camera.stop();
}
