#pragma once
#include <QFileDialog>
#include <QModelIndex>

#include <filesystem>
#include <optional>
#include <vector>

/// Qt's own file dialog (never the desktop's), in which a document package is one item, as a document file would
/// be: its folder is never entered or listed, however the user reaches it (double-click, Open, its path typed, the
/// history or the sidebar), and it shows as a document. What choosing a package does depends on the dialog:
/// - `open`: it is chosen, and the dialog ends;
/// - `save`: the user is asked whether to replace it; Replace chooses it and ends the dialog, Cancel stays in it;
/// - `other` (pictures, movies, output files, folders): it cannot be chosen, and nothing happens.
class VLPackageFileDialog : public QFileDialog {
    Q_OBJECT
public:
    enum class Purpose { open, save, other };

    /// Window-modal over `parent`, application-modal without one.
    VLPackageFileDialog(QWidget* parent, const QString& title, Purpose purpose);

    /// The package chosen (open) or agreed to be replaced (save); nullopt when none was.
    const std::optional<std::filesystem::path>& chosenPackage() const { return chosenPackage_; }
    /// What the dialog ended with: the chosen package, else the first selected file; nullopt when none.
    std::optional<std::filesystem::path> chosenPath() const;
    /// Every file the dialog ended with, in the order its list shows them (files it does not list, named in the
    /// file name field, follow in the order typed); the chosen package alone when there is one.
    std::vector<std::filesystem::path> chosenPaths() const;

    /// Whether `path` is a document package: a folder whose name ends in ".velora".
    static bool isPackage(const QString& path);

protected:
    void accept() override;
    void showEvent(QShowEvent* event) override;

private:
    /// A folder the dialog shows now: a package, or a folder inside one, is left for the folder holding it.
    void folderShown(const QString& folder);
    /// The package selected in the list or named by the file-name field; empty when none.
    QString namedPackage() const;
    /// `path` as a package: itself, or with the extension added when that names one; empty when neither does.
    QString packageNamed(QString path) const;
    /// The path the file-name field names: a name in the folder shown, or a path (absolute, from the folder shown,
    /// or from the home folder "~"); empty when it names none or several.
    QString pathNamedByText() const;
    /// The package the file-name field names, with or without its extension; empty when it names none.
    QString packageNamedByText() const;
    /// The list's selected rows that the user picked (`byTyping` false), or that the list selected as a path was
    /// typed into the file-name field (true): rows outside the folder shown, and folders on the typed path's way.
    std::vector<QModelIndex> selectedRows(bool byTyping) const;
    /// Unselects what the list selected while a path was typed.
    void dropSelectionOfTyping();
    /// Keeps the accept button saying what it does while a package is named (Qt would say Open for a folder).
    void keepAcceptButton();
    void choose(const QString& package);

    Purpose purpose_;
    bool watchingFolders_ = false;
    std::optional<std::filesystem::path> chosenPackage_;
};
