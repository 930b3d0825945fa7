/*
 * Offers a few folders in a pop-up and lists the media files of the chosen one in a view that
 * files can be dragged out of. Both the pop-up and outside callers go through `showSource`, which
 * moves the file system model and the list to the folder. A double click on a folder moves only
 * the list, so the pop-up keeps naming the source it started from.
 */
#include "VLMediaBrowser.h"

#include "VLInterfaceText.h"
#include "YKStandardFolders.h"

#include <QComboBox>
#include <QFileSystemModel>
#include <QListView>
#include <QVBoxLayout>

std::vector<std::filesystem::path> VLMediaBrowser::defaultSources() {
    std::vector<std::filesystem::path> sources;
    for (const auto& [kind, fallback] : {std::pair{"PICTURES", "Pictures"}, std::pair{"VIDEOS", "Videos"}}) {
        // Passing an error code keeps `is_directory` from throwing; a folder that can't be
        // examined is left out like a missing one.
        std::error_code error;
        if (auto folder = YKXDGUserDirectory(kind, fallback); folder && std::filesystem::is_directory(*folder, error))
            sources.push_back(*folder);
    }
    return sources;
}

VLMediaBrowser::VLMediaBrowser(std::vector<std::filesystem::path> sources, QWidget* parent)
    : QWidget(parent, Qt::Tool), sources_(std::move(sources)) {
    setWindowTitle(VLLocalizedText("media_browser_title"));
    resize(320, 480);
    auto* layout = new QVBoxLayout(this);
    sourceMenu_ = new QComboBox(this);
    for (const auto& source : sources_)
        sourceMenu_->addItem(QString::fromStdString(source.filename().string()));
    layout->addWidget(sourceMenu_);

    model_ = new QFileSystemModel(this);
    model_->setReadOnly(true);
    model_->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    model_->setNameFilters({"*.png", "*.jpg", "*.jpeg", "*.tif", "*.tiff", "*.bmp", "*.gif", "*.webp", "*.heic",
                            "*.exr", "*.mov", "*.mp4", "*.m4v", "*.avi", "*.mkv", "*.mpg", "*.mpeg", "*.webm"});
    // By default Qt shows files that miss the name filters greyed out; false hides them.
    model_->setNameFilterDisables(false);
    list_ = new QListView(this);
    list_->setModel(model_);
    list_->setDragEnabled(true);
    list_->setDragDropMode(QAbstractItemView::DragOnly);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(list_, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        if (model_->isDir(index))
            list_->setRootIndex(index);
    });
    layout->addWidget(list_);
    // Connected only now because filling the pop-up already made entry 0 current, before the model
    // and the list existed. That change went unheard, hence the explicit call below.
    connect(sourceMenu_, &QComboBox::currentIndexChanged, this, &VLMediaBrowser::showSource);
    if (!sources_.empty())
        showSource(0);
}

void VLMediaBrowser::showSource(int index) {
    if (index < 0 || size_t(index) >= sources_.size())
        return;
    // Changing the pop-up calls this method again through its signal. With entry 0 current,
    // `showSource(1)` runs a nested call that finds the index equal and sets the folder; the outer
    // call then sets the same folder once more.
    if (sourceMenu_->currentIndex() != index)
        sourceMenu_->setCurrentIndex(index);
    const QString folder = QString::fromStdString(sources_[size_t(index)].string());
    list_->setRootIndex(model_->setRootPath(folder));
}
