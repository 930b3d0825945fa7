/*
 * Builds a panel in which a combo box picks a source folder, a read-only file system model fills
 * the list, and a label takes the list's place when there is no folder to show. The constructor,
 * the combo box and each showing of the panel all go through showSource, which looks at the disk
 * again before it roots the model.
 */
#include "VLMediaBrowser.h"

#include "VLInterfaceText.h"
#include "YKStandardFolders.h"

#include <QComboBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

std::vector<std::filesystem::path> VLMediaBrowser::defaultSources() {
    std::vector<std::filesystem::path> sources;
    // A folder that gets no path is left out, so the result may hold two, one or no entries.
    for (const auto& [kind, fallback] : {std::pair{"PICTURES", "Pictures"}, std::pair{"VIDEOS", "Videos"}})
        if (auto folder = YKXDGUserDirectory(kind, fallback))
            sources.push_back(*folder);
    return sources;
}

VLMediaBrowser::VLMediaBrowser(std::vector<std::filesystem::path> sources, QWidget* parent)
    : QWidget(parent, Qt::Tool), sources_(std::move(sources)) {
    setWindowTitle(VLLocalizedText("media_browser_title"));
    resize(320, 480);
    auto* layout = new QVBoxLayout(this);
    sourceMenu_ = new QComboBox(this);
    // One entry per source in the same order: the menu's index is used directly as the index into
    // sources_.
    for (const auto& source : sources_)
        sourceMenu_->addItem(QString::fromStdString(source.filename().string()));
    layout->addWidget(sourceMenu_);

    model_ = new QFileSystemModel(this);
    model_->setReadOnly(true);
    // AllDirs exempts folders from the name filters below; without it they would vanish from the
    // list and could not be entered.
    model_->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    model_->setNameFilters({"*.png", "*.jpg", "*.jpeg", "*.tif", "*.tiff", "*.bmp", "*.gif", "*.webp", "*.heic",
                            "*.exr", "*.mov", "*.mp4", "*.m4v", "*.avi", "*.mkv", "*.mpg", "*.mpeg", "*.webm"});
    // Files that match no filter are hidden, not shown greyed out.
    model_->setNameFilterDisables(false);
    list_ = new QListView(this);
    list_->setModel(model_);
    list_->setDragEnabled(true);
    list_->setDragDropMode(QAbstractItemView::DragOnly);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(list_, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        // Going down moves only the view's root; the next showSource takes it back to the top of
        // the source.
        if (model_->isDir(index))
            list_->setRootIndex(index);
    });
    layout->addWidget(list_);
    missingNote_ = new QLabel(this);
    missingNote_->setWordWrap(true);
    missingNote_->setAlignment(Qt::AlignCenter);
    missingNote_->hide();
    layout->addWidget(missingNote_, 1);
    // Connected last, because adding the first item already changes the current index, and
    // showSource needs the model, list and note to exist.
    connect(sourceMenu_, &QComboBox::currentIndexChanged, this, &VLMediaBrowser::showSource);
    showSource(0);
}

void VLMediaBrowser::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The index is -1 when there are no sources; 0 then still reaches the branch that shows the
    // note.
    showSource(sourceMenu_->currentIndex() < 0 ? 0 : sourceMenu_->currentIndex());
}

void VLMediaBrowser::showSource(int index) {
    if (sources_.empty()) {
        list_->hide();
        missingNote_->setText(VLLocalizedText("media_browser_no_folders"));
        missingNote_->show();
        return;
    }
    if (index < 0 || size_t(index) >= sources_.size())
        return;
    // Changing the menu calls showSource again through the signal. That inner call finds the index
    // equal and goes no deeper.
    if (sourceMenu_->currentIndex() != index)
        sourceMenu_->setCurrentIndex(index);
    const QString folder = QString::fromStdString(sources_[size_t(index)].string());
    // With an error code the check does not throw; a folder that cannot be examined counts as
    // missing.
    std::error_code error;
    // A model rooted at a folder that is not there lists the root of the file system.
    const bool exists = std::filesystem::is_directory(sources_[size_t(index)], error);
    list_->setVisible(exists);
    missingNote_->setVisible(!exists);
    if (!exists) {
        missingNote_->setText(VLLocalizedText("media_browser_missing_folder", folder));
        return;
    }
    list_->setRootIndex(model_->setRootPath(folder));
}
