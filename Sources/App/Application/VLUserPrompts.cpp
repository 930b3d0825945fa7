#include "VLUserPrompts.h"

#include "VLDialogFolders.h"
#include "VLInterfaceText.h"
#include "VLPackageFileDialog.h"
#include "YKInterfaceExtensions.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <initializer_list>
#include <utility>
#include <vector>

namespace {

/// A dialog of the prompts, made over its window. It is held by a guarded pointer, never on the stack: the window
/// it is over may go while the dialog runs (and its child dialogs with it); then the dialog is gone and counts as
/// cancelled.
template <class Dialog> class HeldDialog {
public:
    template <class... Arguments>
    explicit HeldDialog(Arguments&&... arguments) : dialog_(new Dialog(std::forward<Arguments>(arguments)...)) {}
    ~HeldDialog() { delete dialog_.data(); }
    HeldDialog(const HeldDialog&) = delete;
    HeldDialog& operator=(const HeldDialog&) = delete;

    Dialog* operator->() const { return dialog_.data(); }
    Dialog& operator*() const { return *dialog_; }
    /// Runs the dialog modally: its result, or QDialog::Rejected when it went with its window meanwhile.
    int exec() {
        const int result = dialog_->exec();
        return dialog_ ? result : int(QDialog::Rejected);
    }
    /// Whether the dialog is still there after it ran.
    bool isThere() const { return !dialog_.isNull(); }

private:
    QPointer<Dialog> dialog_;
};

QString folderText(VLDialogFolderKind kind, const std::filesystem::path& preferred = {}) {
    return QFile::decodeName(VLDialogStartFolder(kind, preferred).c_str());
}

void showMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& message) {
    HeldDialog<QMessageBox> box(icon, title, message, QMessageBox::Ok, parent);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    yk_prepareAlert(*box);
    box.exec();
}

} // namespace

std::optional<std::filesystem::path> VLQtUserPrompts::chooseDocumentToOpen(QWidget* parent) {
    // A document is a folder; the dialog shows it as one item, and choosing it (Open on it, a double-click, its
    // path typed) opens it. A file chosen inside a package stands for its package too (the document controller
    // walks up to it).
    HeldDialog<VLPackageFileDialog> dialog(parent, VLLocalizedText("open_document_title"),
                                           VLPackageFileDialog::Purpose::open);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters({VLLocalizedText("document_file_filter"), VLLocalizedText("all_files_filter")});
    dialog->setDirectory(folderText(VLDialogFolderKind::documents));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const auto chosen = dialog->chosenPath();
    if (chosen)
        VLNoteDialogChoice(VLDialogFolderKind::documents, *chosen);
    return chosen;
}

std::optional<VLSaveDestination> VLQtUserPrompts::chooseSaveDestination(QWidget* parent, const QString& suggestedName,
                                                                         bool copyMoviesIntoDocument,
                                                                         const std::filesystem::path& folder) {
    // An existing document chosen is replaced only once the user agreed, in the dialog.
    HeldDialog<VLPackageFileDialog> dialog(parent, VLLocalizedText("save_document_title"),
                                           VLPackageFileDialog::Purpose::save);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("velora"));
    dialog->setNameFilter(VLLocalizedText("document_file_filter"));
    // A saved document's copy goes beside it unless the user goes elsewhere.
    dialog->setDirectory(folderText(VLDialogFolderKind::documents, folder));
    dialog->selectFile(suggestedName);
    auto* copyMovies = new QCheckBox(VLLocalizedText("save_copy_movies"), &*dialog);
    copyMovies->setChecked(copyMoviesIntoDocument);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
        grid->addWidget(copyMovies, grid->rowCount(), 0, 1, grid->columnCount());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const auto chosen = dialog->chosenPath();
    if (!chosen)
        return std::nullopt;
    VLNoteDialogChoice(VLDialogFolderKind::documents, *chosen);
    return VLSaveDestination{*chosen, copyMovies->isChecked()};
}

namespace {

/// The files a media dialog of `mode` ends with, in the order it lists them; empty when cancelled.
std::vector<std::filesystem::path> chosenMediaFiles(QWidget* parent, const QString& title, const QString& nameFilter,
                                                    QFileDialog::FileMode mode) {
    HeldDialog<VLPackageFileDialog> dialog(parent, title, VLPackageFileDialog::Purpose::other);
    dialog->setFileMode(mode);
    dialog->setNameFilters({nameFilter, VLLocalizedText("all_files_filter")});
    dialog->setDirectory(folderText(VLDialogFolderKind::media));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const std::vector<std::filesystem::path> chosen = dialog->chosenPaths();
    if (!chosen.empty())
        VLNoteDialogChoice(VLDialogFolderKind::media, chosen.front());
    return chosen;
}

} // namespace

std::optional<std::filesystem::path> VLQtUserPrompts::chooseMediaFile(QWidget* parent, const QString& title,
                                                                      const QString& nameFilter) {
    const auto chosen = chosenMediaFiles(parent, title, nameFilter, QFileDialog::ExistingFile);
    if (chosen.empty())
        return std::nullopt;
    return chosen.front();
}

std::vector<std::filesystem::path> VLQtUserPrompts::chooseMediaFiles(QWidget* parent, const QString& title,
                                                                     const QString& nameFilter) {
    return chosenMediaFiles(parent, title, nameFilter, QFileDialog::ExistingFiles);
}

std::optional<std::filesystem::path> VLQtUserPrompts::chooseFileToWrite(QWidget* parent, const QString& title,
                                                                        const QString& nameFilter,
                                                                        const std::filesystem::path& suggested) {
    HeldDialog<VLPackageFileDialog> dialog(parent, title, VLPackageFileDialog::Purpose::other);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The caller asks before replacing, in the program's words.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    if (!nameFilter.isEmpty())
        dialog->setNameFilters({nameFilter, VLLocalizedText("all_files_filter")});
    const std::filesystem::path start = VLDialogStartFolder(VLDialogFolderKind::media, suggested.parent_path());
    dialog->setDirectory(QFile::decodeName(start.c_str()));
    // Named from the folder the dialog starts in, with the folders still to be made on the way (the export makes
    // them): accepted as it stands, the file is the one suggested.
    std::filesystem::path name = suggested.filename();
    if (!name.empty() && suggested.is_absolute()) {
        const std::filesystem::path rest = suggested.lexically_normal().lexically_relative(start);
        if (!rest.empty() && *rest.begin() != "..")
            name = rest;
    }
    if (!name.empty())
        dialog->selectFile(QFile::decodeName(name.c_str()));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog->chosenPath();
}

std::optional<std::filesystem::path> VLQtUserPrompts::chooseFolder(QWidget* parent, const QString& title,
                                                                   const std::filesystem::path& start) {
    HeldDialog<VLPackageFileDialog> dialog(parent, title, VLPackageFileDialog::Purpose::other);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setDirectory(folderText(VLDialogFolderKind::media, start));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog->chosenPath();
}

VLSaveChangesAnswer VLQtUserPrompts::askSaveChanges(QWidget* parent, const QString& documentName) {
    HeldDialog<QMessageBox> box(QMessageBox::Warning, VLLocalizedText("save_changes_title"),
                                VLLocalizedText("save_changes_message", documentName),
                                QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box->button(QMessageBox::Discard)->setText(VLLocalizedText("save_changes_dont_save"));
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    yk_prepareAlert(*box, box->button(QMessageBox::Save));
    switch (box.exec()) {
    case QMessageBox::Save:
        return VLSaveChangesAnswer::save;
    case QMessageBox::Discard:
        return VLSaveChangesAnswer::dontSave;
    default:
        return VLSaveChangesAnswer::cancel;
    }
}

namespace {

/// A button of a question and the answer it gives.
template <class Answer> struct Choice {
    QString label;
    QMessageBox::ButtonRole role;
    Answer answer;
};

/// Asks with a button for each of `choices`, Return clicking `choices[returnChoice]`, and Cancel (Escape too),
/// which answers `cancelled`.
template <class Answer>
Answer askWithCancel(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& message,
                     std::initializer_list<Choice<Answer>> choices, size_t returnChoice, Answer cancelled) {
    HeldDialog<QMessageBox> box(icon, title, message, QMessageBox::NoButton, parent);
    std::vector<std::pair<QPushButton*, Answer>> buttons;
    for (const Choice<Answer>& choice : choices)
        buttons.emplace_back(box->addButton(choice.label, choice.role), choice.answer);
    box->setEscapeButton(box->addButton(VLLocalizedText("Cancel"), QMessageBox::RejectRole));
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    yk_prepareAlert(*box, buttons.at(returnChoice).first);
    box.exec();
    if (!box.isThere())
        return cancelled;
    for (const auto& [button, answer] : buttons)
        if (box->clickedButton() == button)
            return answer;
    return cancelled;
}

} // namespace

VLChangedDocumentAnswer VLQtUserPrompts::askReplaceChangedDocument(QWidget* parent, const QString& documentName) {
    using Answer = VLChangedDocumentAnswer;
    // Return keeps both versions; nothing is lost by pressing it without reading.
    return askWithCancel<Answer>(
        parent, QMessageBox::Warning, VLLocalizedText("changed_on_disk_title"),
        VLLocalizedText("changed_on_disk_message", documentName),
        {{VLLocalizedText("changed_on_disk_overwrite"), QMessageBox::DestructiveRole, Answer::overwrite},
         {VLLocalizedText("changed_on_disk_save_as"), QMessageBox::AcceptRole, Answer::saveElsewhere}},
        1, Answer::cancel);
}

VLMovedDocumentAnswer VLQtUserPrompts::askSaveMovedDocument(QWidget* parent, const QString& documentName,
                                                            const std::optional<std::filesystem::path>& place,
                                                            const std::filesystem::path& formerPlace) {
    using Answer = VLMovedDocumentAnswer;
    if (!place)
        // Where it went is not known: Return lets the user find it (and replace it) with Save As; saving at the
        // old place makes a new package there, which the user may no longer want.
        return askWithCancel<Answer>(
            parent, QMessageBox::Question, VLLocalizedText("gone_from_disk_title", documentName),
            VLLocalizedText("gone_from_disk_message", QString::fromStdString(formerPlace.string())),
            {{VLLocalizedText("gone_from_disk_save_again"), QMessageBox::ActionRole, Answer::saveThere},
             {VLLocalizedText("changed_on_disk_save_as"), QMessageBox::AcceptRole, Answer::saveElsewhere}},
            1, Answer::cancel);
    // Return saves where the document is now: the package the user works on, wherever it went.
    return askWithCancel<Answer>(
        parent, QMessageBox::Question, VLLocalizedText("moved_on_disk_title", documentName),
        VLLocalizedText("moved_on_disk_message", QString::fromStdString(place->string())),
        {{VLLocalizedText("moved_on_disk_save_there"), QMessageBox::AcceptRole, Answer::saveThere},
         {VLLocalizedText("changed_on_disk_save_as"), QMessageBox::ActionRole, Answer::saveElsewhere}},
        0, Answer::cancel);
}

bool VLQtUserPrompts::confirm(QWidget* parent, const QString& title, const QString& message, const QString& action) {
    HeldDialog<QMessageBox> box(QMessageBox::Information, title, message, QMessageBox::Ok | QMessageBox::Cancel,
                                parent);
    // The button says what it does: the user answers without reading the question again.
    box->button(QMessageBox::Ok)->setText(action.isEmpty() ? VLLocalizedText("OK") : action);
    box->button(QMessageBox::Cancel)->setText(VLLocalizedText("Cancel"));
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    yk_prepareAlert(*box, box->button(QMessageBox::Ok));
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
