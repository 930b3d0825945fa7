#pragma once
#include <QWidget>

#include <filesystem>
#include <vector>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QListView;

/// A small panel over the user's Pictures and Videos folders: it lists their pictures and movies, and the user
/// drags them into a document window (as file URLs, like any file manager). It stays above the document windows.
class VLMediaBrowser : public QWidget {
    Q_OBJECT
public:
    /// `sources`: the folders offered, in order (the XDG Pictures and Videos folders in the program).
    explicit VLMediaBrowser(std::vector<std::filesystem::path> sources, QWidget* parent = nullptr);

    /// The user's XDG Pictures and Videos folders, whether they exist yet or not.
    static std::vector<std::filesystem::path> defaultSources();

    const std::vector<std::filesystem::path>& sources() const { return sources_; }
    /// Shows the folder of that index of `sources`; a folder that does not exist shows a note saying so instead
    /// of a list (never the file system's root).
    void showSource(int index);
    QListView* listView() const { return list_; }
    QFileSystemModel* model() const { return model_; }
    /// The note shown in place of the list while the chosen folder does not exist.
    QLabel* missingFolderNote() const { return missingNote_; }

protected:
    /// A folder made since the panel was last shown is listed now.
    void showEvent(QShowEvent* event) override;

private:
    std::vector<std::filesystem::path> sources_;
    QComboBox* sourceMenu_;
    QListView* list_;
    QLabel* missingNote_;
    QFileSystemModel* model_;
};
