#include "VLMissingMoviesWindow.h"

#include "PMMovieTexture.h"
#include "QTMovie+YKMovieExtensions.h"
#include "VLDocument.h"
#include "VLMediaFileProblem.h"
#include "VLModelStrings.h"
#include "VLUserPrompts.h"
#include "YKInterfaceExtensions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString text(const char* key) {
    return QString::fromStdString(VLLocalizedString(key));
}

std::optional<std::filesystem::path> chooseMovieWithDialog(QWidget* window, const QString& missingName) {
    QStringList patterns;
    for (const auto& type : yk_movieFileTypes())
        patterns << "*." + QString::fromStdString(type);
    // The program's own media dialog: it starts where the user last took a picture or movie from.
    return VLDefaultUserPrompts().chooseMediaFile(window, missingName, patterns.join(' '));
}

/// Where the movie was expected, as the user looks for it in a file manager: its whole path (the package names a
/// movie outside it by a path relative to the package, which means nothing to the user); the name the package
/// gives it when there is no such path.
QString expectedPlace(const PMTexture& texture) {
    const auto* movie = dynamic_cast<const PMMovieTexture*>(&texture);
    const std::filesystem::path place =
        movie ? std::filesystem::path(movie->absoluteMoviePath()) : std::filesystem::path();
    return QString::fromStdString(place.is_absolute() ? place.lexically_normal().string() : texture.filename());
}

} // namespace

VLMissingMoviesWindow::VLMissingMoviesWindow(VLDocument& document, QWidget* window)
    : QDialog(window), document_(document), list_(new QListWidget(this)),
      choose_(new QPushButton(text("missing_movies_choose"), this)),
      cancel_(new QPushButton(text("missing_movies_cancel"), this)), chooseMovie_(chooseMovieWithDialog) {
    setWindowTitle(text("missing_movies_title"));
    setWindowModality(Qt::WindowModal);
    auto* message = new QLabel(text("missing_movies_message"), this);
    message->setWordWrap(true);
    choose_->setAutoDefault(false);
    cancel_->setAutoDefault(false);
    connect(choose_, &QPushButton::clicked, this, &VLMissingMoviesWindow::missingChoose);
    connect(cancel_, &QPushButton::clicked, this, &VLMissingMoviesWindow::missingCancel);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(choose_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
    reload();
}

VLMissingMoviesWindow* VLMissingMoviesWindow::showIfNeeded(VLDocument& document, QWidget* window) {
    if (document.missingTextures().empty())
        return nullptr;
    auto* missing = new VLMissingMoviesWindow(document, window);
    missing->setAttribute(Qt::WA_DeleteOnClose);
    yk_beginSheet(missing, window, {});
    // In front of its window, which waits for it.
    missing->raise();
    missing->activateWindow();
    return missing;
}

void VLMissingMoviesWindow::reload() {
    list_->clear();
    for (const auto& texture : document_.missingTextures()) {
        list_->addItem(texture ? expectedPlace(*texture) : QString());
        // Why it is missing: gone, or something in its place that is no movie (a folder, a pipe, a device).
        const auto* movie = dynamic_cast<const PMMovieTexture*>(texture.get());
        if (movie)
            list_->item(list_->count() - 1)
                ->setToolTip(QString::fromStdString(VLMovieOpenFailureReason(movie->absoluteMoviePath())));
    }
    if (list_->count() > 0)
        list_->setCurrentRow(0);
    choose_->setEnabled(list_->count() > 0);
}

void VLMissingMoviesWindow::missingChoose() {
    const int row = list_->currentRow();
    auto& missing = document_.missingTextures();
    if (row < 0 || size_t(row) >= missing.size())
        return;
    const std::shared_ptr<PMTexture> texture = missing[size_t(row)];
    // The dialog is titled with the movie's name; the list shows where it was.
    const std::filesystem::path place = list_->item(row)->text().toStdString();
    const QString name = QString::fromStdString(place.filename().string());
    const auto chosen = chooseMovie_ ? chooseMovie_(this, name) : std::nullopt;
    if (!chosen)
        return;
    std::string reason;
    if (!document_.relocateMissingTexture(texture, *chosen, &reason)) {
        // The entry stays; the user hears why, in the one sentence that names the chosen file.
        auto* alert = new QMessageBox(QMessageBox::Warning, text("missing_movies_title"),
                                      QString::fromStdString(reason), QMessageBox::Ok, this);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        yk_prepareAlert(*alert);
        yk_beginSheet(alert, this, {});
        return;
    }
    reload();
    if (document_.missingTextures().empty())
        accept();
}

void VLMissingMoviesWindow::missingCancel() {
    // The movies stay as they are: drawn as they last showed, and saved with the place they were expected at, so
    // that they can still be found again or removed like any other image.
    reject();
}
