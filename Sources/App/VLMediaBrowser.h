#pragma once
#include <QWidget>

#include <filesystem>
#include <vector>

class QComboBox;
class QFileSystemModel;
class QListView;

/// A small panel over the user's Pictures and Videos folders: it lists their pictures and movies, and the user
/// drags them into a document window (as file URLs, like any file manager). It stays above the document windows.
class VLMediaBrowser : public QWidget {
    Q_OBJECT
public:
    /// `sources`: the folders offered, in order (the XDG Pictures and Videos folders in the program).
    explicit VLMediaBrowser(std::vector<std::filesystem::path> sources, QWidget* parent = nullptr);

    /// The XDG Pictures and Videos folders of the user that exist.
    static std::vector<std::filesystem::path> defaultSources();

    const std::vector<std::filesystem::path>& sources() const { return sources_; }
    /// Shows the folder of that index of `sources`.
    void showSource(int index);
    QListView* listView() const { return list_; }
    QFileSystemModel* model() const { return model_; }

private:
    std::vector<std::filesystem::path> sources_;
    QComboBox* sourceMenu_;
    QListView* list_;
    QFileSystemModel* model_;
};
