#pragma once
#include "VLMovieRenderJob.h"

#include <QDialog>
#include <QImage>
#include <QMessageBox>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QUrl;
class RVSpinningProgressIndicatorLayer;
class VLDocument;
class VLMainThreadQueue;
class VLMovieExport;
class VLRenderFrameSource;
class VLUserPrompts;

/// The render sheet: a window-modal dialog over the document window where the user picks the output and its
/// options (each control writes its document field at once) and runs the export. The job runs on a worker thread
/// and hands every step to this thread through a queue the event loop drains, so Stop and painting keep working
/// between frames. The editor panes stay in the window and go on drawing the document at its editing time: the
/// export draws offscreen, each of its steps whole on this thread, and leaves the editing time alone.
class VLRenderSheet : public QDialog {
    Q_OBJECT
public:
    /// The document outlives the sheet.
    explicit VLRenderSheet(VLDocument& document, QWidget* parent = nullptr);
    ~VLRenderSheet() override;

    /// Opens a finished movie when "Show output" is on: with the desktop's program for it unless set (the window
    /// sets the application's, which tests replace); answers false when no program could show it.
    std::function<bool(const QUrl&)> openOutput;
    /// Where the sheet asks for the output, asks before replacing files and says where the output went; the
    /// process's Qt prompts until set. Not owned.
    void setPrompts(VLUserPrompts* prompts) { prompts_ = prompts; }

    /// Empties the count text and the preview of an export before, and shows the indicator as stopped; says
    /// whether movies' sound is left out.
    void refreshRenderSheet();
    /// The output as the export writes it: the movie's path with ".mov", or the sequence's pattern
    /// ("Morph-xxxx.png").
    std::filesystem::path actualOutputPath() const;

    /// Asks for the output: a movie file in a save dialog, or the folder an image sequence goes into. Choosing
    /// a movie or a folder that already holds the output asks before it is replaced; a refusal keeps the old
    /// output.
    void browse();
    /// Starts the export, stopping playback first; false when one is running already, or when the output is there
    /// already and the user did not agree to replace it (an output chosen with Browse and agreed to there is not
    /// asked about again).
    bool render();
    /// The export ends after the frame in progress; the sheet stays open.
    void stop();
    bool isRendering() const { return job_ != nullptr; }

    // The controls, for tests and the window's layout.
    QLineEdit* pathField() const { return pathField_; }
    QPushButton* browseButton() const { return browseButton_; }
    QComboBox* outputFormatPopUp() const { return outputFormat_; }
    QComboBox* imageFormatPopUp() const { return imageFormat_; }
    QCheckBox* partialCheckBox() const { return partial_; }
    QDoubleSpinBox* fromField() const { return from_; }
    QDoubleSpinBox* toField() const { return to_; }
    QCheckBox* backAndForthCheckBox() const { return backAndForth_; }
    QCheckBox* matteCheckBox() const { return matte_; }
    QSpinBox* matteStackField() const { return matteStack_; }
    QCheckBox* hardwareCheckBox() const { return hardware_; }
    QCheckBox* showOutputCheckBox() const { return showOutput_; }
    QLabel* previewView() const { return preview_; }
    QLabel* countText() const { return count_; }
    /// The size the export is written at, and why when the export size limits reduce the render size.
    QLabel* sizeText() const { return size_; }
    /// The line saying that the range set goes past the document's end; shown only then.
    QLabel* rangeNote() const { return rangeNote_; }
    /// The line saying that the movies' sound is not exported; shown only while the document shows a movie with
    /// sound.
    QLabel* soundNote() const { return soundNote_; }
    RVSpinningProgressIndicatorLayer* progressIndicator() const { return spinner_; }
    QPushButton* renderButton() const { return renderButton_; }
    QPushButton* stopButton() const { return stopButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    /// The last job's result (status `failed` with no message before any).
    const VLRenderJobResult& lastResult() const { return lastResult_; }

signals:
    /// A frame was rendered and the count text shows its position (0-based) of `frameCount`.
    void frameRendered(int position, int frameCount);
    /// The export ended (on this thread), however it ended.
    void renderFinished();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class Steps;
    void buildControls();
    void showDocumentSettings();
    void updateEnabledControls();
    void jobFinished(const VLRenderJobResult& result);
    VLUserPrompts& prompts() const;
    /// Asks whether `existing`, a file the export of `settings` would overwrite, may be replaced.
    bool agreesToReplace(const std::filesystem::path& existing);
    void showAlert(const QString& message);
    void showAlert(const QString& title, const QString& message);
    /// Why the range set cannot be rendered, when it goes past the document's end; empty otherwise.
    QString rangePastEndSentence() const;
    void showFrame(const VLRenderContext& context, const QImage& frame);

    VLDocument& document_;
    QLineEdit* pathField_ = nullptr;
    QPushButton* browseButton_ = nullptr;
    QComboBox* outputFormat_ = nullptr;
    QComboBox* imageFormat_ = nullptr;
    QCheckBox* partial_ = nullptr;
    QDoubleSpinBox* from_ = nullptr;
    QDoubleSpinBox* to_ = nullptr;
    QCheckBox* backAndForth_ = nullptr;
    QCheckBox* matte_ = nullptr;
    QLabel* size_ = nullptr;
    QLabel* rangeNote_ = nullptr;
    QSpinBox* matteStack_ = nullptr;
    QCheckBox* hardware_ = nullptr;
    QCheckBox* showOutput_ = nullptr;
    QLabel* preview_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* soundNote_ = nullptr;
    RVSpinningProgressIndicatorLayer* spinner_ = nullptr;
    QPushButton* renderButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPointer<QMessageBox> alert_;
    VLUserPrompts* prompts_ = nullptr;
    /// The output (as `actualOutputPath` shows it) that the user agreed to replace with Browse, until an export
    /// starts.
    std::filesystem::path agreedReplacement_;
    bool showingSettings_ = false;
    bool destroying_ = false;

    // One export: declared so that the job goes first (it may still call the steps and the queue).
    std::unique_ptr<VLMainThreadQueue> queue_;
    std::unique_ptr<VLRenderFrameSource> frames_;
    std::unique_ptr<VLMovieExport> export_;
    std::unique_ptr<Steps> steps_;
    std::unique_ptr<VLMovieRenderJob> job_;
    VLRenderJobResult lastResult_;
};

/// The path an export of `settings` writes to: for a movie the output path with the extension ".mov" (the sheet
/// shows it so), for an image sequence the output path as it stands (the images are named after it).
std::filesystem::path VLRenderSheetOutputPath(const VLRenderSettings& settings);
/// A file that an export of `settings` would overwrite: the movie, or for an image sequence a numbered image of
/// its name and format in its folder. Empty when there is none.
std::filesystem::path VLRenderSheetExistingOutput(const VLRenderSettings& settings);
