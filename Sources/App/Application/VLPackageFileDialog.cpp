#include "VLPackageFileDialog.h"

#include "VLInterfaceText.h"
#include "YKInterfaceExtensions.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHash>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <climits>

namespace {

constexpr const char* packageExtension = ".velora";

/// Shows a package as a document of this program, not as a folder.
class PackageIcons : public QFileIconProvider {
public:
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo& info) const override {
        if (!VLPackageFileDialog::isPackage(info.filePath()))
            return QFileIconProvider::icon(info);
        const QIcon program = QApplication::windowIcon();
        return program.isNull() ? QFileIconProvider::icon(QFileIconProvider::File) : program;
    }
    QString type(const QFileInfo& info) const override {
        return VLPackageFileDialog::isPackage(info.filePath()) ? VLLocalizedText("document_kind")
                                                               : QFileIconProvider::type(info);
    }
};

/// The package `path` is or lies in (the outermost, should packages be nested); empty when none.
QString packageHolding(const QString& path) {
    QString package;
    for (QDir folder(QFileInfo(path).absoluteFilePath());; ) {
        if (VLPackageFileDialog::isPackage(folder.absolutePath()))
            package = folder.absolutePath();
        if (!folder.cdUp())
            break;
    }
    return package;
}

} // namespace

VLPackageFileDialog::VLPackageFileDialog(QWidget* parent, const QString& title, Purpose purpose)
    : QFileDialog(parent, title), purpose_(purpose) {
    // The desktop's own dialog would step into packages, and cannot be told otherwise.
    setOption(QFileDialog::DontUseNativeDialog);
    // One for the whole process, never deleted: the dialogs' models and their threads ask it until they are gone.
    static QFileIconProvider* const icons = new PackageIcons;
    setIconProvider(icons);
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (purpose_ == Purpose::save && list && list->selectionModel() && name) {
        // Qt leaves folders out of the name field; a package selected is a document the user may replace.
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, list, name] {
            const QModelIndexList rows = list->selectionModel()->selectedRows();
            if (rows.size() != 1)
                return;
            const QFileInfo path(rows.front().data(QFileSystemModel::FilePathRole).toString());
            // A package clicked in the list is named; one the dialog selected as the user typed its path (in this
            // folder or any other) is named by that path already.
            if (isPackage(path.filePath()) && name->text() != path.fileName() &&
                path.absolutePath() == directory().absolutePath() && packageNamedByText() != path.absoluteFilePath())
                name->setText(path.fileName());
            keepAcceptButton();
        });
    }
    if (name)
        connect(name, &QLineEdit::textChanged, this, &VLPackageFileDialog::keepAcceptButton);
}

bool VLPackageFileDialog::isPackage(const QString& path) {
    return path.endsWith(QLatin1String(packageExtension)) && QFileInfo(path).isDir();
}

std::optional<std::filesystem::path> VLPackageFileDialog::chosenPath() const {
    if (chosenPackage_)
        return chosenPackage_;
    const QStringList files = selectedFiles();
    if (files.isEmpty() || files.front().isEmpty())
        return std::nullopt;
    return std::filesystem::path(QFile::encodeName(files.front()).toStdString());
}

std::vector<std::filesystem::path> VLPackageFileDialog::chosenPaths() const {
    if (chosenPackage_)
        return {*chosenPackage_};
    // The selection keeps the order of the clicks; the user reads the list's.
    QHash<QString, int> rows;
    if (auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView")); list && list->model()) {
        const QModelIndex folder = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(folder); ++row)
            rows.insert(QFileInfo(list->model()->index(row, 0, folder).data(QFileSystemModel::FilePathRole).toString())
                            .absoluteFilePath(),
                        row);
    }
    QStringList files = selectedFiles();
    files.removeAll(QString());
    const auto rowOf = [&rows](const QString& file) { return rows.value(QFileInfo(file).absoluteFilePath(), INT_MAX); };
    std::stable_sort(files.begin(), files.end(),
                     [&rowOf](const QString& a, const QString& b) { return rowOf(a) < rowOf(b); });
    std::vector<std::filesystem::path> paths;
    for (const QString& file : files)
        paths.emplace_back(QFile::encodeName(file).toStdString());
    return paths;
}

QString VLPackageFileDialog::packageNamed(QString path) const {
    // A typed name without its extension names the package of that name, as the saved document would be called.
    if (!isPackage(path) && !defaultSuffix().isEmpty() && !path.endsWith(QLatin1String(packageExtension)) &&
        isPackage(path + QLatin1String(packageExtension)))
        path += QLatin1String(packageExtension);
    return isPackage(path) ? QFileInfo(path).absoluteFilePath() : QString();
}

QString VLPackageFileDialog::pathNamedByText() const {
    auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QString text = name ? name->text() : QString();
    if (text.isEmpty() || text.contains(QLatin1Char('"'))) // several names, each in quotes
        return {};
    if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/")))
        text = QDir::homePath() + text.mid(1);
    // From the folder shown unless it is absolute, without a closing "/" (a folder's path copied from elsewhere).
    return QDir::cleanPath(directory().absoluteFilePath(text));
}

QString VLPackageFileDialog::packageNamedByText() const {
    const QString path = pathNamedByText();
    return path.isEmpty() ? QString() : packageNamed(path);
}

std::vector<QModelIndex> VLPackageFileDialog::selectedRows(bool byTyping) const {
    auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (!list || !list->selectionModel())
        return {};
    const QString shown = directory().absolutePath(), typed = pathNamedByText();
    std::vector<QModelIndex> rows;
    for (const QModelIndex& row : list->selectionModel()->selectedRows()) {
        const QFileInfo file(row.data(QFileSystemModel::FilePathRole).toString());
        // A click selects in the folder shown, and never a folder on the way to the path the name field names.
        const bool typing = file.absolutePath() != shown || file.absoluteFilePath() == typed ||
                            typed.startsWith(file.absoluteFilePath() + QLatin1Char('/'));
        if (typing == byTyping)
            rows.push_back(row);
    }
    return rows;
}

QString VLPackageFileDialog::namedPackage() const {
    if (purpose_ == Purpose::save) {
        // A folder clicked in the list is stepped into, as the dialog's button says.
        for (const QModelIndex& row : selectedRows(false)) {
            const QString path = row.data(QFileSystemModel::FilePathRole).toString();
            if (QFileInfo(path).isDir() && !isPackage(path))
                return {};
        }
        // Else the name field says what is saved: a click on a package writes its name there, and a path typed
        // names the package it names, in its folder, wherever the list's selection went while it was typed.
        return packageNamedByText();
    }
    // Elsewhere a package picked in the list comes first: a click on one leaves the name field as it was.
    const QStringList files = selectedFiles();
    const QString selected = files.size() == 1 ? packageNamed(files.front()) : QString();
    return selected.isEmpty() ? packageNamedByText() : selected;
}

void VLPackageFileDialog::dropSelectionOfTyping() {
    // Qt would take what the list selected as a path was typed over what the name field says in the end (a folder
    // passed on the way, say).
    auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView"));
    for (const QModelIndex& row : selectedRows(true))
        list->selectionModel()->select(row, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

void VLPackageFileDialog::keepAcceptButton() {
    auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* button =
        buttons ? buttons->button(acceptMode() == AcceptSave ? QDialogButtonBox::Save : QDialogButtonBox::Open)
                : nullptr;
    if (!button || namedPackage().isEmpty())
        return;
    // Qt's own words for the button, not its text now: Qt has just made that "Open" for the folder.
    button->setText(acceptMode() == AcceptSave ? QFileDialog::tr("&Save") : QFileDialog::tr("&Open"));
    button->setEnabled(purpose_ != Purpose::other);
}

void VLPackageFileDialog::choose(const QString& package) {
    // The system's bytes for the name, which need not be UTF-8.
    chosenPackage_ = std::filesystem::path(QFile::encodeName(package).toStdString());
    QDialog::accept(); // not the file dialog's: it would step into the folder
}

void VLPackageFileDialog::accept() {
    dropSelectionOfTyping();
    const QString package = namedPackage();
    if (package.isEmpty()) {
        QFileDialog::accept(); // a file, a new name, or a plain folder to step into
        return;
    }
    switch (purpose_) {
    case Purpose::open:
        choose(package);
        return;
    case Purpose::save: {
        const QString name = QFileInfo(package).fileName();
        QMessageBox question(QMessageBox::Warning, VLLocalizedText("replace_document_title"),
                             VLLocalizedText("replace_document_message", name), QMessageBox::NoButton, this);
        QPushButton* replace = question.addButton(VLLocalizedText("replace_document_replace"),
                                                  QMessageBox::DestructiveRole);
        QPushButton* cancel = question.addButton(VLLocalizedText("Cancel"), QMessageBox::RejectRole);
        question.setEscapeButton(cancel);
        question.setWindowModality(Qt::WindowModal);
        yk_prepareAlert(question, cancel);
        question.exec();
        if (question.clickedButton() == replace)
            choose(package);
        return;
    }
    case Purpose::other:
        return; // a document is not what this dialog asks for
    }
}

void VLPackageFileDialog::showEvent(QShowEvent* event) {
    if (!watchingFolders_) {
        watchingFolders_ = true;
        // Where the dialog starts is no choice of the user's: a package there is only left for its folder.
        const QString start = packageHolding(directory().absolutePath());
        if (!start.isEmpty())
            setDirectory(QFileInfo(start).absolutePath());
        // Queued: the dialog is still changing folders when it tells.
        if (auto* model = findChild<QFileSystemModel*>())
            connect(model, &QFileSystemModel::rootPathChanged, this, &VLPackageFileDialog::folderShown,
                    Qt::QueuedConnection);
    }
    QFileDialog::showEvent(event);
}

void VLPackageFileDialog::folderShown(const QString& folder) {
    const QString package = packageHolding(folder);
    if (package.isEmpty() || !isVisible())
        return;
    // Back to the folder holding the package, with the package named as if it had been chosen there.
    setDirectory(QFileInfo(package).absolutePath());
    switch (purpose_) {
    case Purpose::open:
        choose(package);
        return;
    case Purpose::save:
        if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(QFileInfo(package).fileName());
        accept();
        return;
    case Purpose::other:
        return;
    }
}
