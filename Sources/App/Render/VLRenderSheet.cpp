#include "VLRenderSheet.h"

#include "NSBitmapImageRep.h"
#include "RVSpinningProgressIndicatorLayer.h"
#include "VLDocument.h"
#include "VLDocumentFrameSource.h"
#include "VLExportSound.h"
#include "VLImageFilter.h"
#include "VLInterfaceText.h"
#include "VLMainThreadQueue.h"
#include "VLMovieExport.h"
#include "VLMovieRenderPlan.h"
#include "VLUserPrompts.h"
#include "YKBitmapQImage.h"
#include "YKNumberFields.h"
#include "YKNumberText.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace fs = std::filesystem;

namespace {

QString pathText(const fs::path& path) { return QString::fromStdString(path.string()); }

/// The document's frames, keeping the last one drawn so the sheet can show it. A document frame source itself, so
/// that the export gets all it does (a frame begun while the encoder takes the one before) without forwarding.
class PreviewFrameSource : public VLDocumentFrameSource {
public:
    using VLDocumentFrameSource::VLDocumentFrameSource;
    void prepareFrames(int32_t width, int32_t height, bool useHardware) override {
        last_ = nullptr;
        VLDocumentFrameSource::prepareFrames(width, height, useHardware);
    }
    const NSBitmapImageRep* renderFrame(VLMorphTarget& target, _YKTimeValue time, int32_t imageIndex) override {
        return last_ = VLDocumentFrameSource::renderFrame(target, time, imageIndex);
    }
    const NSBitmapImageRep* renderMatte(_YKTimeValue time, int32_t stackIndex) override {
        return last_ = VLDocumentFrameSource::renderMatte(time, stackIndex);
    }
    void finishFrames() override {
        last_ = nullptr;
        VLDocumentFrameSource::finishFrames();
    }
    /// Valid until the next frame.
    const NSBitmapImageRep* lastFrame() const { return last_; }

private:
    const NSBitmapImageRep* last_ = nullptr;
};

} // namespace

fs::path VLRenderSheetOutputPath(const VLRenderSettings& settings) {
    if (!settings.rendersAsQuickTime() || settings.outputPath.empty())
        return settings.outputPath;
    fs::path movie = settings.outputPath;
    return movie.replace_extension(".mov");
}

fs::path VLRenderSheetExistingOutput(const VLRenderSettings& settings) {
    const fs::path output = VLRenderSheetOutputPath(settings);
    if (output.empty())
        return {};
    std::error_code error;
    if (settings.rendersAsQuickTime())
        return fs::exists(output, error) ? output : fs::path();
    // The images are "<name>-0000.png" and on; any number of that name and format would be written over.
    const fs::path first = VLImageSequenceFilePath(output, 0, settings.renderImageFormat);
    const std::string stem = first.stem().string();
    const std::string prefix = stem.substr(0, stem.size() - 4);
    const fs::path folder = first.parent_path().empty() ? fs::path(".") : first.parent_path();
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& file = it->path();
        const std::string name = file.stem().string();
        if (file.extension() != first.extension() || name.size() <= prefix.size() + 3 || !name.starts_with(prefix))
            continue;
        const std::string number = name.substr(prefix.size());
        if (std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return file;
    }
    return {};
}

/// The export's steps as the sheet runs them: each frame updates the count text and the preview.
class VLRenderSheet::Steps : public VLRenderSteps {
public:
    Steps(VLRenderSheet& sheet, VLMovieExport& output, PreviewFrameSource& frames)
        : sheet_(sheet), output_(output), frames_(frames) {}

    NSSize renderSize(bool useHardware) override { return output_.renderSize(useHardware); }
    bool prepareRendering(const VLRenderContext& context, std::string* error) override {
        return output_.prepareRendering(context, error);
    }
    bool renderFrame(VLMorphTarget& target, const VLRenderContext& context, std::string* error) override {
        if (!output_.renderFrame(target, context, error))
            return false;
        const NSBitmapImageRep* frame = frames_.lastFrame();
        sheet_.showFrame(context, frame && sheet_.showOutput_->isChecked()
                                      ? YKQImageFromBitmap(*frame, sheet_.preview_->size())
                                      : QImage());
        return true;
    }
    bool finishRendering(int32_t framesRendered, bool keepOutput, std::string* error) override {
        return output_.finishRendering(framesRendered, keepOutput, error);
    }

private:
    VLRenderSheet& sheet_;
    VLMovieExport& output_;
    PreviewFrameSource& frames_;
};

VLRenderSheet::VLRenderSheet(VLDocument& document, QWidget* parent) : QDialog(parent), document_(document) {
    setWindowTitle(VLLocalizedText("render_sheet_title"));
    setWindowModality(Qt::WindowModal);
    openOutput = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    buildControls();
    showDocumentSettings();
    refreshRenderSheet();
}

VLRenderSheet::~VLRenderSheet() {
    // Ends a running export here, while the steps and the queue it uses still exist; its end changes nothing on
    // a sheet that is going away.
    destroying_ = true;
    if (job_)
        job_->stop();
    job_.reset();
}

void VLRenderSheet::buildControls() {
    auto* form = new QFormLayout;
    // The output is chosen with Browse: the path shows as text to read and copy, not as a field to type in.
    pathField_ = new QLineEdit(this);
    pathField_->setReadOnly(true);
    pathField_->setFrame(false);
    pathField_->setFocusPolicy(Qt::ClickFocus);
    QPalette plain = pathField_->palette();
    plain.setColor(QPalette::Base, Qt::transparent);
    pathField_->setPalette(plain);
    pathField_->setMinimumWidth(320);
    browseButton_ = new QPushButton(VLLocalizedText("render_browse"), this);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(pathField_, 1);
    pathRow->addWidget(browseButton_);
    form->addRow(VLLocalizedText("render_output"), pathRow);

    outputFormat_ = new QComboBox(this);
    outputFormat_->addItem(VLLocalizedText("render_format_h264"), qint64(0));
    outputFormat_->addItem(VLLocalizedText("render_format_prores"), qint64(VLRenderOutputFormatProRes));
    outputFormat_->addItem(VLLocalizedText("render_format_sequence"), qint64(VLRenderOutputFormatImageSequence));
    form->addRow(VLLocalizedText("render_format"), outputFormat_);
    imageFormat_ = new QComboBox(this);
    imageFormat_->addItem(VLLocalizedText("still_format_tiff"), 0);
    imageFormat_->addItem(VLLocalizedText("still_format_png"), 1);
    form->addRow(VLLocalizedText("render_image_format"), imageFormat_);
    size_ = new QLabel(this);
    size_->setWordWrap(true);
    form->addRow(VLLocalizedText("render_size"), size_);

    partial_ = new QCheckBox(VLLocalizedText("render_partial"), this);
    from_ = new YKNumberSpinBox(this);
    to_ = new YKNumberSpinBox(this);
    for (QDoubleSpinBox* field : {from_, to_}) {
        field->setRange(0, 1e6);
        field->setDecimals(3);
        field->setSuffix(VLLocalizedText("render_seconds_suffix"));
    }
    // Read aloud by what they hold: the words beside them ("Only from", "to") name no time.
    from_->setAccessibleName(VLLocalizedText("render_from_name"));
    to_->setAccessibleName(VLLocalizedText("render_to_name"));
    auto* rangeRow = new QHBoxLayout;
    rangeRow->addWidget(partial_);
    rangeRow->addWidget(from_);
    rangeRow->addWidget(new QLabel(VLLocalizedText("render_to"), this));
    rangeRow->addWidget(to_);
    form->addRow(QString(), rangeRow);
    // Said as soon as the range is set, not found out from the movie.
    rangeNote_ = new QLabel(this);
    rangeNote_->setObjectName("rangeNote");
    rangeNote_->setWordWrap(true);
    rangeNote_->setVisible(false);
    form->addRow(QString(), rangeNote_);

    backAndForth_ = new QCheckBox(VLLocalizedText("render_back_and_forth"), this);
    form->addRow(QString(), backAndForth_);
    matte_ = new QCheckBox(VLLocalizedText("render_matte"), this);
    matteStack_ = new YKWholeNumberSpinBox(this);
    matteStack_->setRange(0, 999);
    matteStack_->setAccessibleName(VLLocalizedText("render_matte_image_name"));
    // A typed number is handed over when the user is done typing (Return, or leaving the field): the sheet shows
    // what the document holds after every change, and would otherwise put "3.000" in place of a half-typed "3.".
    for (QAbstractSpinBox* field : std::initializer_list<QAbstractSpinBox*>{from_, to_, matteStack_})
        field->setKeyboardTracking(false);
    auto* matteRow = new QHBoxLayout;
    matteRow->addWidget(matte_);
    matteRow->addWidget(matteStack_);
    matteRow->addStretch(1);
    form->addRow(QString(), matteRow);
    hardware_ = new QCheckBox(VLLocalizedText("render_hardware"), this);
    form->addRow(QString(), hardware_);
    showOutput_ = new QCheckBox(VLLocalizedText("render_show_output"), this);
    form->addRow(QString(), showOutput_);

    preview_ = new QLabel(this);
    preview_->setFixedSize(256, 144);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setFrameShape(QFrame::StyledPanel);

    spinner_ = new RVSpinningProgressIndicatorLayer(this);
    spinner_->setFixedSize(18, 18);
    count_ = new QLabel(this);
    renderButton_ = new QPushButton(VLLocalizedText("render_start"), this);
    renderButton_->setDefault(true);
    stopButton_ = new QPushButton(VLLocalizedText("render_stop"), this);
    cancelButton_ = new QPushButton(VLLocalizedText("render_close"), this);
    // Return renders, wherever the keyboard is in the sheet: a button of a dialog otherwise takes Return for
    // itself while it has the focus, and Browse… has it when the sheet opens.
    for (QPushButton* button : {browseButton_, stopButton_, cancelButton_})
        button->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(spinner_);
    buttons->addWidget(count_, 1);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(stopButton_);
    buttons->addWidget(renderButton_);

    // An export holds pictures only: a movie's sound is said once to stay out, not left out without a word.
    soundNote_ = new QLabel(VLLocalizedText("render_sound_not_exported"), this);
    soundNote_->setWordWrap(true);
    soundNote_->setVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(soundNote_);
    layout->addWidget(preview_, 0, Qt::AlignHCenter);
    layout->addLayout(buttons);

    connect(browseButton_, &QPushButton::clicked, this, &VLRenderSheet::browse);
    connect(renderButton_, &QPushButton::clicked, this, [this] { render(); });
    connect(stopButton_, &QPushButton::clicked, this, &VLRenderSheet::stop);
    connect(cancelButton_, &QPushButton::clicked, this, &VLRenderSheet::reject);

    // Every control writes its document field at once; the sheet then shows what the document holds.
    const auto write = [this](auto change) {
        return [this, change](auto value) {
            if (showingSettings_)
                return;
            change(value);
            showDocumentSettings();
        };
    };
    connect(outputFormat_, &QComboBox::currentIndexChanged, this, write([this](int index) {
                document_.setRenderOutputFormat(outputFormat_->itemData(index).toLongLong());
            }));
    connect(imageFormat_, &QComboBox::currentIndexChanged, this, write([this](int index) {
                document_.setRenderImageFormat(imageFormat_->itemData(index).toInt());
            }));
    connect(partial_, &QCheckBox::toggled, this, write([this](bool on) { document_.setHasPartialRendering(on); }));
    connect(from_, &QDoubleSpinBox::valueChanged, this,
            write([this](double seconds) { document_.setRenderFrom(float(seconds)); }));
    connect(to_, &QDoubleSpinBox::valueChanged, this,
            write([this](double seconds) { document_.setRenderTo(float(seconds)); }));
    connect(backAndForth_, &QCheckBox::toggled, this,
            write([this](bool on) { document_.setRendersBackAndForth(on); }));
    connect(matte_, &QCheckBox::toggled, this, write([this](bool on) { document_.setHasMatteRendering(on); }));
    connect(matteStack_, &QSpinBox::valueChanged, this,
            write([this](int index) { document_.setMatteStackIndex(index); }));
    connect(hardware_, &QCheckBox::toggled, this, write([this](bool on) { document_.setUseHardware(on); }));
}

void VLRenderSheet::showDocumentSettings() {
    showingSettings_ = true;
    pathField_->setText(pathText(actualOutputPath()));
    pathField_->setToolTip(pathField_->text());
    pathField_->setCursorPosition(0);
    const int64_t format = document_.renderOutputFormat();
    const int formatIndex = outputFormat_->findData(qint64(format == 1 ? 0 : format));
    outputFormat_->setCurrentIndex(formatIndex < 0 ? 0 : formatIndex);
    imageFormat_->setCurrentIndex(document_.renderImageFormat() == 0 ? 0 : 1);
    partial_->setChecked(document_.hasPartialRendering());
    // Without a range of its own the export takes the whole document, and the fields say so.
    from_->setValue(document_.hasPartialRendering() ? document_.renderFrom() : 0);
    to_->setValue(document_.hasPartialRendering() ? document_.renderTo() : document_.totalDurationInSeconds());
    backAndForth_->setChecked(document_.rendersBackAndForth());
    matte_->setChecked(document_.hasMatteRendering());
    matteStack_->setValue(document_.matteStackIndex());
    hardware_->setChecked(document_.useHardware());
    // The size the file will have, which the movie encoder may make even.
    size_->setText(
        QString::fromStdString(VLExportSizeText(document_.renderSize(), document_.renderOutputFormat(), nullptr)));
    const QString pastEnd = rangePastEndSentence();
    rangeNote_->setText(pastEnd);
    rangeNote_->setVisible(!pastEnd.isEmpty());
    showingSettings_ = false;
    updateEnabledControls();
}

void VLRenderSheet::updateEnabledControls() {
    const bool idle = !job_;
    for (QWidget* control : std::initializer_list<QWidget*>{browseButton_, outputFormat_, partial_, backAndForth_,
                                                            matte_, hardware_, renderButton_, cancelButton_})
        control->setEnabled(idle);
    imageFormat_->setEnabled(idle && document_.renderOutputFormat() == VLRenderOutputFormatImageSequence);
    from_->setEnabled(idle && document_.hasPartialRendering());
    to_->setEnabled(idle && document_.hasPartialRendering());
    matteStack_->setEnabled(idle && document_.hasMatteRendering());
    stopButton_->setEnabled(!idle);
}

void VLRenderSheet::refreshRenderSheet() {
    count_->clear();
    soundNote_->setVisible(VLDocumentShowsMovieWithSound(document_));
    // The frame of an export before belongs to that export.
    preview_->clear();
    spinner_->setVisible(spinner_->isRunning());
    showDocumentSettings();
}

fs::path VLRenderSheet::actualOutputPath() const {
    VLRenderSettings settings = VLRenderSettingsOfDocument(document_);
    settings.outputPath = VLRenderSheetOutputPath(settings);
    return settings.actualOutputPath();
}

VLUserPrompts& VLRenderSheet::prompts() const {
    return prompts_ ? *prompts_ : VLDefaultUserPrompts();
}

bool VLRenderSheet::agreesToReplace(const fs::path& existing) {
    return prompts().confirm(this, VLLocalizedText("render_replace_title"),
                             VLLocalizedText("render_replace_message", pathText(existing)),
                             VLLocalizedText("render_replace_button"));
}

void VLRenderSheet::browse() {
    if (job_)
        return;
    VLRenderSettings settings = VLRenderSettingsOfDocument(document_);
    const fs::path current = VLRenderSheetOutputPath(settings);
    fs::path chosen;
    if (settings.rendersAsQuickTime()) {
        const auto file = prompts().chooseFileToWrite(this, VLLocalizedText("render_choose_output"),
                                                      VLLocalizedText("render_movie_files"), current);
        if (!file || file->filename().empty())
            return;
        chosen = *file;
    } else {
        // An image sequence goes into a folder of the user's, its images named as the output is.
        const auto folder = prompts().chooseFolder(this, VLLocalizedText("render_choose_folder"), current.parent_path());
        if (!folder)
            return;
        chosen = *folder / (current.filename().empty() ? fs::path("Morph.mov") : current.filename());
    }
    settings.outputPath = chosen;
    if (const fs::path existing = VLRenderSheetExistingOutput(settings); !existing.empty()) {
        if (!agreesToReplace(existing))
            return;
        settings.outputPath = VLRenderSheetOutputPath(settings);
        agreedReplacement_ = settings.actualOutputPath();
    }
    document_.setOutputPath(chosen.string());
    refreshRenderSheet();
}

bool VLRenderSheet::render() {
    if (job_)
        return false;
    VLRenderSettings settings = VLRenderSettingsOfDocument(document_);
    settings.outputPath = VLRenderSheetOutputPath(settings);
    if (settings.outputPath.empty()) {
        showAlert(VLLocalizedText("render_no_output_path"));
        return false;
    }
    // What an earlier export wrote (or any file of the user's) is replaced only with the user's consent, given
    // here or when the output was chosen.
    const fs::path existing = VLRenderSheetExistingOutput(settings);
    if (!existing.empty() && settings.actualOutputPath() != agreedReplacement_ && !agreesToReplace(existing))
        return false;
    agreedReplacement_.clear();
    if (job_)
        return false; // the question ran an event loop
    // A range past the document's end would render up to the end and call that finished.
    if (const QString pastEnd = rangePastEndSentence(); !pastEnd.isEmpty()) {
        showAlert(VLLocalizedText("render_range_title"), pastEnd);
        return false;
    }
    // Every playback step would set the panes' movies to another frame, and the export's next frame of each
    // movie would have to be sought again: an export runs with playback stopped.
    document_.setPlaying(false);

    queue_ = std::make_unique<VLMainThreadQueue>();
    // Steps queued by the worker run from this thread's event loop.
    queue_->setWakeUp([this] {
        QMetaObject::invokeMethod(this, [this] {
            if (queue_)
                queue_->runPending();
        }, Qt::QueuedConnection);
    });
    auto frames = std::make_unique<PreviewFrameSource>(document_);
    export_ = std::make_unique<VLMovieExport>(document_, settings, *frames);
    steps_ = std::make_unique<Steps>(*this, *export_, *frames);
    frames_ = std::move(frames);
    job_ = std::make_unique<VLMovieRenderJob>(document_, settings, *steps_, *queue_);

    count_->clear();
    preview_->clear();
    spinner_->setVisible(true);
    spinner_->startProgressAnimation();
    updateEnabledControls();
    job_->start([this](const VLRenderJobResult& result) { jobFinished(result); });
    return true;
}

void VLRenderSheet::stop() {
    if (job_)
        job_->stop();
}

void VLRenderSheet::jobFinished(const VLRenderJobResult& result) {
    lastResult_ = result;
    if (destroying_)
        return;
    spinner_->stopProgressAnimation();
    spinner_->setVisible(false);
    const bool movie = export_ && VLRenderSettingsOfDocument(document_).rendersAsQuickTime();
    const std::vector<fs::path> written = export_ ? export_->writtenFiles() : std::vector<fs::path>{};
    const bool succeeded =
        result.status != VLRenderJobResult::refused && result.status != VLRenderJobResult::failed;
    const bool finished = result.status == VLRenderJobResult::finished;
    // A movie is shown only when the user asked for the output to be shown; one that nothing could show is named
    // in the one message that says where it went.
    bool noViewer = false;
    if (succeeded && movie && !written.empty() && showOutput_->isChecked() && openOutput)
        noViewer = !openOutput(QUrl::fromLocalFile(pathText(written.back())));
    // Where the output went, once the job is over: the movie, or the folder holding the images.
    QString whereItWent;
    if (succeeded && !written.empty()) {
        // An effect that could not run left the frames as they are: said here, where the user looks for them.
        const bool withoutEffect = !document_.filter().effectProblem().empty();
        const char* movieKey = withoutEffect ? (noViewer ? "render_done_movie_without_effect_no_viewer"
                                                         : "render_done_movie_without_effect")
                                             : (noViewer ? "render_done_movie_no_viewer" : "render_done_movie");
        whereItWent = movie ? VLLocalizedText(movieKey, pathText(written.back()))
                            : VLLocalizedText(withoutEffect ? "render_done_images_without_effect" : "render_done_images",
                                              pathText(written.front().parent_path()));
    }
    // The job may not be destroyed from its own callback: the sheet lets it go once the callback has returned,
    // and only then runs the question that tells the user where the output is (it runs an event loop).
    QMetaObject::invokeMethod(this, [this, finished, whereItWent] {
        job_.reset();
        steps_.reset();
        export_.reset();
        frames_.reset();
        queue_.reset();
        updateEnabledControls();
        if (finished)
            accept();
        emit renderFinished();
        if (!whereItWent.isEmpty())
            prompts().inform(finished ? parentWidget() : this,
                             VLLocalizedText(finished ? "render_done_title" : "render_stopped_title"), whereItWent);
    }, Qt::QueuedConnection);

    if (!succeeded)
        showAlert(QString::fromStdString(result.message));
}

void VLRenderSheet::showAlert(const QString& message) {
    showAlert(VLLocalizedText("render_failed_title"), message);
}

void VLRenderSheet::showAlert(const QString& title, const QString& message) {
    if (alert_)
        alert_->deleteLater();
    // Told without waiting: the job's end goes on behind it (the panes come back, the sheet stays for a retry).
    alert_ = prompts().reportErrorInSheet(this, title, message);
}

QString VLRenderSheet::rangePastEndSentence() const {
    if (!document_.hasPartialRendering())
        return {};
    // Compared as the fields show them, in milliseconds: the end shown for the whole document is rounded too.
    const auto shown = [](double seconds) { return std::llround(seconds * 1000); };
    const double end = document_.totalDurationInSeconds();
    if (shown(document_.renderTo()) <= shown(end) && shown(document_.renderFrom()) < shown(end))
        return {};
    return VLLocalizedText("render_range_past_end", YKNumberText(end, 3, to_->locale(), true));
}

void VLRenderSheet::showFrame(const VLRenderContext& context, const QImage& frame) {
    count_->setText(QString::fromStdString(VLRenderProgressText(context.currentFrame, context.frameCount)));
    if (!frame.isNull())
        preview_->setPixmap(QPixmap::fromImage(frame));
    emit frameRendered(context.currentFrame, context.frameCount);
}

void VLRenderSheet::reject() {
    // Closing waits for the export: the user stops it first.
    if (job_)
        return;
    QDialog::reject();
}

void VLRenderSheet::closeEvent(QCloseEvent* event) {
    if (job_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
