#include "VLUserPrompts.h"

#include "VLDialogFolders.h"
#include "VLInterfaceText.h"
#include "YKInterfaceExtensions.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

namespace {

std::filesystem::path toPath(const QString& path) { return std::filesystem::path(path.toStdString()); }

QString folderText(VLDialogFolderKind kind, const std::filesystem::path& preferred = {}) {
    return QString::fromStdString(VLDialogStartFolder(kind, preferred).string());
}

void showMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& message) {
    QMessageBox box(icon, title, message, QMessageBox::Ok, parent);
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    yk_prepareAlert(box);
    box.exec();
}

/// The open dialog of documents. A document is a folder: Qt's own dialog lists it like any folder, and choosing
/// it (Open on it, its path typed, or stepping into it) opens it. A file chosen inside a package stands for its
/// package too (the document controller walks up to it).
class PackageOpenDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    std::optional<std::filesystem::path> chosen;

    void takeIfPackage(const QString& path) {
        if (!chosen && path.endsWith(QStringLiteral(".velora"), Qt::CaseInsensitive) && QFileInfo(path).isDir()) {
            chosen = toPath(path);
            QDialog::accept();
        }
    }

protected:
    void accept() override {
        const QStringList files = selectedFiles();
        if (!files.isEmpty())
            takeIfPackage(files.front());
        if (!chosen)
            QFileDialog::accept(); // a file, or a plain folder to step into
    }
};
} // namespace

std::optional<std::filesystem::path> VLQtUserPrompts::chooseDocumentToOpen(QWidget* parent) {
    PackageOpenDialog dialog(parent, VLLocalizedText("open_document_title"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setDirectory(folderText(VLDialogFolderKind::documents));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({VLLocalizedText("document_file_filter"), VLLocalizedText("all_files_filter")});
    QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog,
                     [&](const QString& folder) { dialog.takeIfPackage(folder); });
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    if (!dialog.chosen && !dialog.selectedFiles().isEmpty())
        dialog.chosen = toPath(dialog.selectedFiles().front());
    if (dialog.chosen)
        VLNoteDialogChoice(VLDialogFolderKind::documents, *dialog.chosen);
    return dialog.chosen;
}

std::optional<VLSaveDestination> VLQtUserPrompts::chooseSaveDestination(QWidget* parent, const QString& suggestedName,
                                                                         bool copyMoviesIntoDocument) {
    QFileDialog dialog(parent, VLLocalizedText("save_document_title"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("velora"));
    dialog.setNameFilter(VLLocalizedText("document_file_filter"));
    dialog.setDirectory(folderText(VLDialogFolderKind::documents));
    dialog.selectFile(suggestedName);
    auto* copyMovies = new QCheckBox(VLLocalizedText("save_copy_movies"), &dialog);
    copyMovies->setChecked(copyMoviesIntoDocument);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(copyMovies, grid->rowCount(), 0, 1, grid->columnCount());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const auto chosen = toPath(dialog.selectedFiles().front());
    VLNoteDialogChoice(VLDialogFolderKind::documents, chosen);
    return VLSaveDestination{chosen, copyMovies->isChecked()};
}

std::optional<std::filesystem::path> VLQtUserPrompts::chooseMediaFile(QWidget* parent, const QString& title,
                                                                      const QString& nameFilter) {
    QFileDialog dialog(parent, title);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({nameFilter, VLLocalizedText("all_files_filter")});
    dialog.setDirectory(folderText(VLDialogFolderKind::media));
    dialog.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const auto chosen = toPath(dialog.selectedFiles().front());
    VLNoteDialogChoice(VLDialogFolderKind::media, chosen);
    return chosen;
}

std::optional<std::filesystem::path> VLQtUserPrompts::chooseFileToWrite(QWidget* parent, const QString& title,
                                                                        const QString& nameFilter,
                                                                        const std::filesystem::path& suggested) {
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The caller asks before replacing, in the program's words.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!nameFilter.isEmpty())
        dialog.setNameFilters({nameFilter, VLLocalizedText("all_files_filter")});
    dialog.setDirectory(folderText(VLDialogFolderKind::media, suggested.parent_path()));
    if (!suggested.filename().empty())
        dialog.selectFile(QString::fromStdString(suggested.filename().string()));
    dialog.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return toPath(dialog.selectedFiles().front());
}

std::optional<std::filesystem::path> VLQtUserPrompts::chooseFolder(QWidget* parent, const QString& title,
                                                                   const std::filesystem::path& start) {
    const QString folder =
        QFileDialog::getExistingDirectory(parent, title, folderText(VLDialogFolderKind::media, start));
    if (folder.isEmpty())
        return std::nullopt;
    return toPath(folder);
}

VLSaveChangesAnswer VLQtUserPrompts::askSaveChanges(QWidget* parent, const QString& documentName) {
    QMessageBox box(QMessageBox::Warning, VLLocalizedText("save_changes_title"),
                    VLLocalizedText("save_changes_message", documentName),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box.setInformativeText(VLLocalizedText("save_changes_informative"));
    box.button(QMessageBox::Discard)->setText(VLLocalizedText("save_changes_dont_save"));
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    yk_prepareAlert(box, box.button(QMessageBox::Save));
    switch (box.exec()) {
    case QMessageBox::Save:
        return VLSaveChangesAnswer::save;
    case QMessageBox::Discard:
        return VLSaveChangesAnswer::dontSave;
    default:
        return VLSaveChangesAnswer::cancel;
    }
}

bool VLQtUserPrompts::confirm(QWidget* parent, const QString& title, const QString& message) {
    QMessageBox box(QMessageBox::Information, title, message, QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.button(QMessageBox::Ok)->setText(VLLocalizedText("OK"));
    box.button(QMessageBox::Cancel)->setText(VLLocalizedText("Cancel"));
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    yk_prepareAlert(box, box.button(QMessageBox::Ok));
    return box.exec() == QMessageBox::Ok;
}

void VLQtUserPrompts::reportError(QWidget* parent, const QString& title, const QString& message) {
    showMessage(parent, QMessageBox::Warning, title, message);
}

void VLQtUserPrompts::inform(QWidget* parent, const QString& title, const QString& message) {
    showMessage(parent, QMessageBox::Information, title, message);
}

QMessageBox* VLQtUserPrompts::reportErrorInSheet(QWidget* window, const QString& title, const QString& message) {
    auto* alert = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::Ok, window);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    yk_prepareAlert(*alert);
    yk_beginSheet(alert, window, {});
    return alert;
}

VLUserPrompts& VLDefaultUserPrompts() {
    static VLQtUserPrompts prompts;
    return prompts;
}
