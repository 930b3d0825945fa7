// Undo in the document window as the program assembles it, for the edits that change a target's structure: a
// picture added through the Images pane, the File menu, a file or picture dropped on an editor is one step that
// keeps the steps before it, and its undo and redo leave the images, stacks and transitions as they were; pictures
// and movies chosen together in the Images pane's dialog, or dropped together, are added in the order the dialog
// lists them (or the drop gives them) as one step named after what they are; a layer
// added or removed in the Layers pane takes its motion channel in and out of every transition with it, so that a
// saved document never holds the channel of a layer it no longer has; a blend curve shaped between two pictures
// stays with them, through the undo, whatever pictures are added, moved or removed around them, and is saved so; a
// picture removed, added or moved under a curve switched off on one picture is undone and redone with the curve's
// states of every picture, every pane drawing and the document saving the same bytes; thirty pictures chosen together
// each get a share of the morph; a transition the user moved keeps its times and the hold after it while pictures
// come and go.
#include "CapturedLog.h"
#include "ChannelViewKeys.h"
#include "FileListDrop.h"
#include "MenuTestSupport.h"
#include "ModalAnswer.h"
#include "MovieProbe.h"
#include "NSBitmapImageRep.h"
#include "NSUndoManager.h"
#include "PMMovieTexture.h"
#include "QTMovie.h"
#include "ShellTestSupport.h"
#include "VLCurve.h"
#include "VLDocumentWindowController.h"
#include "VLEditorPaneContainer.h"
#include "VLImageTableView.h"
#include "VLInspectorBlendViews.h"
#include "VLInterfaceText.h"
#include "VLLayer.h"
#include "VLMediaImportController.h"
#include "VLMorphTarget.h"
#include "VLMorphTransition.h"
#include "VLOpenGLEditorView.h"
#include "VLPanesController.h"
#include "VLResizeSheet.h"
#include "VLStack.h"
#include "VLStackCollectionView.h"
#include "YKChannelView.h"
#include "YKKeyFramedChannel.h"
#include "YKStackedView.h"
#include "YKTime.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QImage>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// A new document's window with two pictures added through its import and a curve, saved as it stands: nothing to
/// undo, nothing unsaved. Every inspector pane is open, as a user opens the one he works in.
struct UndoWindow : NewDocumentWindow {
    UndoWindow() : NewDocumentWindow("assembled-undo") {
        for (const char* name : {"first.ppm", "second.ppm"})
            addThroughImagesPane(writeGreyPicture(folder.path() / name, 40, 30));
        addCurveThrough(true, {{0.2f, 0.2f}, {0.5f, 0.8f}, {0.8f, 0.2f}});
        target->deselectAllCurves();
        document.undoManager()->removeAllActions();
        YKStackedView& inspector = *controller->inspectorStackView();
        for (int32_t index = 0; index < int32_t(inspector.viewCount()); ++index)
            if (inspector.isCollapsedAtIndex(index))
                inspector.toggleViewAtIndex(index);
        shell.prompts.saveAnswer = VLSaveDestination{folder.path() / "Undo.velora", false};
        EXPECT_TRUE(shell.documents.saveDocument(controller));
        QCoreApplication::processEvents();
    }

    template <class T> T* child(const char* name) const { return controller->window()->findChild<T*>(name); }
    void click(const char* name) {
        auto* button = child<QPushButton>(name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    /// The Images pane's Add Image… button, with `file` chosen in its dialog.
    void addThroughImagesPane(const fs::path& file) {
        shell.prompts.mediaAnswer = file;
        auto* add = child<QPushButton>("addImage");
        ASSERT_NE(add, nullptr);
        QTest::mouseClick(add, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    /// `data` dragged over the Images pane's table and dropped at `at` (below its rows when not given), as the
    /// window system delivers a drag from a file manager or from the table itself; whether it was taken.
    bool dropOnImageTable(const QMimeData& data, std::optional<QPoint> at = {},
                          Qt::DropAction action = Qt::CopyAction) {
        QWidget* table = controller->panesController().imageTV()->viewport();
        const QPoint where = at.value_or(QPoint(table->width() / 2, table->height() - 4));
        QDragEnterEvent enter(where, action, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table, &enter);
        QDragMoveEvent over(where, action, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table, &over);
        QDropEvent drop(where, action, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table, &drop);
        QCoreApplication::processEvents();
        return drop.isAccepted();
    }
    /// The Edit menu's Undo or Redo item as the user reads it when opening the menu, and chosen.
    QString editItemText(const char* key) { return shownTitle(*controller, "menu_edit", key); }
    void chooseEditItem(const char* key) {
        ASSERT_TRUE(chooseMenuItem(*controller, "menu_edit", key)) << key;
        QCoreApplication::processEvents();
    }
    static QString undoTitle(const char* what, const char* stepKey) {
        return VLLocalizedText(what) + " " + VLLocalizedText(stepKey);
    }

    /// What a user sees of the target's images: the pictures, the stacks' rows beside the timeline, the rows of
    /// the Images pane, the transitions, and the entries of the middle pane's channel pop-up with the one shown.
    struct Images {
        std::vector<std::shared_ptr<PMTexture>> textures;
        std::vector<std::shared_ptr<VLStack>> stacks;
        std::vector<std::shared_ptr<VLMorphTransition>> transitions;
        size_t stackRows = 0;
        int tableRows = 0;
        int64_t channelEntries = 0;
        int64_t channelShown = 0;
        bool operator==(const Images&) const = default;
    };
    Images images() const {
        const VLChannelPopUpButton& channels = *controller->editorContainers().at(1)->channelPopUp();
        return {target->textures(),
                target->stacks(),
                target->transitions(),
                controller->stackCollectionView()->items().size(),
                controller->panesController().imageTV()->model()->rowCount(),
                channels.numberOfItems(),
                channels.indexOfSelectedItem()};
    }
    /// The saved data archive's bytes.
    std::string savedArchive() const {
        std::ifstream in(folder.path() / "Undo.velora" / "data.archive", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST(AssembledWindowUndo, AddingAPictureIsOneUndoStepThatKeepsTheStepsBefore) {
    struct Way {
        const char* what;
        std::function<void(UndoWindow&, const fs::path&)> add;
    };
    const Way ways[] = {
        {"the Images pane's Add Image…", [](UndoWindow& w, const fs::path& file) { w.addThroughImagesPane(file); }},
        {"the File menu's Add Image or Movie…",
         [](UndoWindow& w, const fs::path& file) {
             w.shell.prompts.mediaAnswer = file;
             ASSERT_TRUE(chooseMenuItem(*w.controller, "menu_file", "menu_add_image"));
             QCoreApplication::processEvents();
         }},
        {"a file dropped on an editor",
         [](UndoWindow& w, const fs::path& file) { w.dropOnEditor(*fileListDropData({file})); }},
        {"a picture dropped on an editor as an image",
         [](UndoWindow& w, const fs::path&) {
             QImage picture(40, 30, QImage::Format_RGB32);
             picture.fill(QColor(90, 90, 90));
             QMimeData data;
             data.setImageData(picture);
             w.dropOnEditor(data);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        UndoWindow w;
        // A step of the user's before the picture comes.
        w.click("addLayer");
        ASSERT_EQ(w.target->layers().size(), 2u);
        const UndoWindow::Images before = w.images();
        ASSERT_EQ(before.tableRows, 2);
        ASSERT_EQ(before.stackRows, 3u);

        way.add(w, writeGreyPicture(w.folder.path() / "third.ppm", 40, 30));
        ASSERT_EQ(w.target->textureCount(), 3u) << "the picture was added";
        const UndoWindow::Images with = w.images();
        EXPECT_EQ(with.tableRows, 3);
        EXPECT_EQ(with.stackRows, 4u);
        EXPECT_EQ(with.channelShown, 2) << "the middle pane shows the new picture";
        EXPECT_EQ(w.target->morphTransitions().size(), 2u);
        EXPECT_EQ(w.editItemText("menu_undo"), UndoWindow::undoTitle("menu_undo", "undo_add_image"));

        w.chooseEditItem("menu_undo");
        EXPECT_EQ(w.images(), before) << "the same pictures, stacks and transitions as before";
        EXPECT_EQ(w.editItemText("menu_undo"), UndoWindow::undoTitle("menu_undo", "undo_add_layer"))
            << "the step before the picture is still there";
        EXPECT_EQ(w.editItemText("menu_redo"), UndoWindow::undoTitle("menu_redo", "undo_add_image"));

        w.chooseEditItem("menu_redo");
        EXPECT_EQ(w.images(), with) << "the same picture comes back, with its stack and transitions";

        w.chooseEditItem("menu_undo");
        w.chooseEditItem("menu_undo");
        EXPECT_EQ(w.target->layers().size(), 1u);
        EXPECT_EQ(w.images(), before);
        EXPECT_FALSE(w.document.isDocumentEdited()) << "back where the document was saved";
    }
}

/// Chooses `clicked` in the media dialog the window opens, as a user does: in the folder `folder`, each file
/// Ctrl-clicked in that order in the dialog's list, then Open.
[[nodiscard]] ModalAnswer chooseTogether(const fs::path& folder, std::vector<std::string> clicked) {
    return answerModal<QFileDialog>([folder, clicked](QFileDialog& dialog) {
        dialog.setDirectory(QString::fromStdString(folder.string()));
        auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
        ASSERT_NE(list, nullptr);
        const auto rowOf = [list](const std::string& name) {
            const QModelIndex shown = list->rootIndex();
            for (int row = 0; row < list->model()->rowCount(shown); ++row)
                if (list->model()->index(row, 0, shown).data().toString().toStdString() == name)
                    return list->model()->index(row, 0, shown);
            return QModelIndex();
        };
        const bool listed = QTest::qWaitFor([&] {
            return std::all_of(clicked.begin(), clicked.end(),
                               [&](const std::string& name) { return rowOf(name).isValid(); });
        });
        ASSERT_TRUE(listed) << describeModalWindow(dialog);
        for (const std::string& name : clicked) {
            list->scrollTo(rowOf(name));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              list->visualRect(rowOf(name)).center());
        }
        auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_NE(buttons, nullptr);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
    });
}

TEST(AssembledWindowUndo, FilesAddedTogetherComeInTheListedOrderAsOneStepNamedAfterThem) {
    struct Case {
        const char* what;
        const char* button;               // the Images pane's button whose dialog they are chosen in; a drop when null
        std::vector<std::string> given;   // in the order the user clicks (or drops) them
        std::vector<std::string> added;   // in the order they come into the target
        std::vector<std::string> refused; // in the order the alert tells of them
        const char* stepKey;
    };
    const Case cases[] = {
        {"pictures and files that are none, chosen in Add Image…",
         "addImage",
         {"c.ppm", "empty.ppm", "a.ppm", "broken.ppm", "b.ppm"},
         {"a.ppm", "b.ppm", "c.ppm"},
         {"broken.ppm", "empty.ppm"},
         "undo_add_images"},
        {"two movies chosen in Add Movie…", "addMovie", {"y.mov", "x.mov"}, {"x.mov", "y.mov"}, {}, "undo_add_movies"},
        {"one movie chosen in Add Movie…", "addMovie", {"x.mov"}, {"x.mov"}, {}, "undo_add_movie"},
        {"a movie and a picture dropped together on the image table",
         nullptr,
         {"y.mov", "a.ppm"},
         {"y.mov", "a.ppm"},
         {},
         "undo_add_images_and_movies"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UndoWindow w;
        const fs::path folder = w.folder.path() / "chosen";
        fs::create_directories(folder);
        // Pictures of the target's size, told apart by their grey; movies by their file.
        const std::map<std::string, char> greys{{"a.ppm", 30}, {"b.ppm", 60}, {"c.ppm", 90}};
        for (const auto& [name, grey] : greys)
            writeTwoGreyPicture(folder / name, 40, 30, grey, grey);
        std::ofstream(folder / "broken.ppm") << "P6 40 30 255\nnot a picture";
        std::ofstream(folder / "empty.ppm");
        for (const char* movie : {"x.mov", "y.mov"})
            ASSERT_EQ(MakeLosslessPatternMovie(folder / movie, "40x30", 10, "0.3"), "");
        const auto nameOf = [&](const std::shared_ptr<PMTexture>& texture) -> std::string {
            if (auto movie = std::dynamic_pointer_cast<PMMovieTexture>(texture))
                return movie->movie() ? movie->movie()->fileName().filename().string() : "?";
            const char grey = char(texture->imageRep()->rowAt(0)[1]);
            for (const auto& [name, value] : greys)
                if (value == grey)
                    return name;
            return "?";
        };
        const UndoWindow::Images before = w.images();

        if (c.button) {
            w.shell.prompts.showsMediaDialogs = true;
            const ModalAnswer answering = chooseTogether(folder, c.given);
            w.click(c.button);
        } else {
            std::vector<fs::path> dropped;
            for (const std::string& name : c.given)
                dropped.push_back(folder / name);
            EXPECT_TRUE(w.dropOnImageTable(*fileListDropData(dropped)));
        }

        std::vector<std::string> added;
        for (size_t i = before.textures.size(); i < w.target->textureCount(); ++i)
            added.push_back(nameOf(w.target->textures()[i]));
        EXPECT_EQ(added, c.added);
        EXPECT_EQ(w.images().stackRows, before.stackRows + c.added.size());
        QStringList sentences;
        for (const std::string& name : c.refused)
            sentences << VLLocalizedText("import_failed_message", QString::fromStdString(name));
        if (c.refused.empty()) {
            EXPECT_TRUE(w.shell.prompts.alerts().empty());
        } else {
            ASSERT_EQ(w.shell.prompts.errorSheets.size(), 1u) << "one alert tells of every file not taken";
            EXPECT_EQ(w.shell.prompts.errorSheets[0].second, sentences.join("\n\n"));
        }
        EXPECT_EQ(w.editItemText("menu_undo"), UndoWindow::undoTitle("menu_undo", c.stepKey));
        const UndoWindow::Images with = w.images();

        w.chooseEditItem("menu_undo");
        EXPECT_EQ(w.images(), before) << "one undo takes them all out";
        EXPECT_EQ(w.editItemText("menu_undo"), QString()) << "and nothing before them";
        w.chooseEditItem("menu_redo");
        EXPECT_EQ(w.images(), with) << "one redo brings them all back";
    }
}

TEST(AssembledWindowUndo, ALayerTakesItsMotionChannelInAndOutOfEveryTransitionAndIsNeverSavedOnceRemoved) {
    UndoWindow w;
    auto* list = w.child<QListView>("layersList");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(w.target->transitions().size(), 2u);

    w.click("addLayer");
    ASSERT_EQ(w.target->layers().size(), 2u);
    const std::shared_ptr<VLLayer> layer = w.target->layers()[1];
    EXPECT_EQ(layer->name(), VLLocalizedString("layer_default_name") + " - 1") << "numbered within the document";
    EXPECT_EQ(list->model()->index(1, 0).data().toString().toStdString(), layer->name());
    // The user shapes the layer's motion in every transition.
    for (const auto& transition : w.target->transitions()) {
        ASSERT_NE(transition->motionChannelForLayer(layer.get()), nullptr);
        transition->motionChannelForLayer(layer.get())->setValueForKeyframe(0.75f, *YKTime::timeWithReal(0.5));
    }
    auto channelsOfLayer = [&] {
        std::vector<std::shared_ptr<YKKeyFramedChannel>> channels;
        for (const auto& transition : w.target->transitions())
            if (auto channel = transition->motionChannelForLayer(layer.get()))
                channels.push_back(channel);
        return channels;
    };
    const auto channels = channelsOfLayer();
    ASSERT_EQ(channels.size(), 2u);

    list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::ClearAndSelect);
    w.click("removeLayer");
    EXPECT_EQ(w.target->layers().size(), 1u);
    EXPECT_TRUE(channelsOfLayer().empty()) << "no transition keeps the removed layer's channel";
    for (const auto& transition : w.target->transitions())
        EXPECT_EQ(transition->motionChannels().size(), 1u);
    EXPECT_EQ(w.editItemText("menu_undo"), UndoWindow::undoTitle("menu_undo", "undo_remove_layer"));
    ASSERT_TRUE(w.shell.documents.saveDocument(w.controller));
    EXPECT_EQ(w.savedArchive().find(layer->name()), std::string::npos) << "the saved document holds nothing of it";

    w.chooseEditItem("menu_undo");
    ASSERT_EQ(w.target->layers().size(), 2u);
    EXPECT_EQ(channelsOfLayer(), channels) << "its channels come back";
    for (const auto& channel : channels)
        EXPECT_FLOAT_EQ(channel->valueForTime(*YKTime::timeWithReal(0.5)), 0.75f) << "with their keys";
    EXPECT_EQ(list->model()->rowCount(), 2);

    // Undoing the addition takes the channels out as well.
    w.document.undoManager()->undo(); // the keys
    w.document.undoManager()->undo(); // the keys
    EXPECT_EQ(w.editItemText("menu_undo"), UndoWindow::undoTitle("menu_undo", "undo_add_layer"));
    w.chooseEditItem("menu_undo");
    EXPECT_EQ(w.target->layers().size(), 1u);
    EXPECT_TRUE(channelsOfLayer().empty());
    ASSERT_TRUE(w.shell.documents.saveDocument(w.controller));
    EXPECT_EQ(w.savedArchive().find(layer->name()), std::string::npos);

    // A second document starts its layers at 1 again.
    VLDocumentWindowController* other = w.shell.documents.newDocument();
    VLMorphTarget* otherTarget = other->document()->selectedMorphTarget();
    otherTarget->undoableInsertLayer(otherTarget->newNumberedLayer(), 1);
    EXPECT_EQ(otherTarget->layers()[1]->name(), layer->name());
}

TEST(AssembledWindowUndo, ABlendCurveShapedBetweenTwoPicturesStaysWithThemWhilePicturesComeMoveAndGo) {
    UndoWindow w;
    ASSERT_EQ(w.target->morphTransitions().size(), 1u);
    const std::shared_ptr<VLMorphTransition> shapedOne = w.target->morphTransitions()[0];
    w.target->setSelectedTransition(shapedOne.get());
    QCoreApplication::processEvents();

    // The user drags the end of the blend curve down in the inspector's blend view.
    YKChannelView& view = *w.controller->panesController().blendViews()->channelView();
    ASSERT_EQ(view.primaryChannel(), shapedOne->blendChannel());
    const QPoint end = ChannelViewKeyAt(view, 1);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, end);
    QMouseEvent move(QEvent::MouseMove, end + QPoint(0, view.height() / 4), view.mapToGlobal(end), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, end + QPoint(0, view.height() / 4));
    const auto keysOf = [](const VLMorphTransition& transition) {
        std::vector<std::pair<float, float>> keys;
        const auto& blend = *transition.blendChannel();
        for (const auto& key : blend.allKeyframes())
            keys.emplace_back(key->seconds(), blend.valueForKeyframe(*key));
        return keys;
    };
    const auto shape = keysOf(*shapedOne);
    ASSERT_EQ(shape.size(), 2u);
    ASSERT_LT(shape[1].second, 0.9f) << "the curve was shaped";
    const auto morphs = [&] { return w.target->morphTransitions(); };
    // The transitions as the user sees them in the timeline: their places and names.
    const auto places = [&] {
        std::vector<std::tuple<std::shared_ptr<VLMorphTransition>, double, double, std::string>> list;
        for (const auto& transition : w.target->transitions())
            list.emplace_back(transition, YKTimeValueGetSeconds(transition->startTime()),
                              YKTimeValueGetSeconds(transition->endTime()), transition->name());
        return list;
    };

    // A third picture added: the first two keep their curve, the new pair starts straight.
    const auto beforeAdding = places();
    w.addThroughImagesPane(writeGreyPicture(w.folder.path() / "third.ppm", 40, 30));
    ASSERT_EQ(morphs().size(), 2u);
    EXPECT_EQ(morphs()[0], shapedOne);
    EXPECT_EQ(keysOf(*shapedOne), shape);
    EXPECT_FLOAT_EQ(morphs()[1]->blendChannel()->valueForTime(*YKTime::timeWithReal(0.5)), 0.5f);
    EXPECT_EQ(w.target->selectedTransition(), shapedOne);
    const auto withThird = places();
    w.chooseEditItem("menu_undo");
    EXPECT_EQ(places(), beforeAdding) << "as it was, at its times";
    EXPECT_EQ(keysOf(*shapedOne), shape);
    w.chooseEditItem("menu_redo");
    EXPECT_EQ(places(), withThird);
    EXPECT_EQ(keysOf(*shapedOne), shape);

    // The third picture dragged to the front in the Images table: the shaped pair goes along, to the second place.
    VLImageTableView& table = *w.controller->panesController().imageTV();
    std::unique_ptr<QMimeData> dragged(table.mimeDataForDraggingRows({2}));
    ASSERT_TRUE(dragged);
    const QPoint firstRow = table.visualRect(table.model()->index(0, 0)).center();
    ASSERT_TRUE(w.dropOnImageTable(*dragged, firstRow, Qt::MoveAction));
    ASSERT_EQ(morphs().size(), 2u);
    EXPECT_EQ(morphs()[1], shapedOne);
    EXPECT_EQ(keysOf(*shapedOne), shape);
    EXPECT_EQ(w.editItemText("menu_undo"), UndoWindow::undoTitle("menu_undo", "undo_move_image"));
    w.chooseEditItem("menu_undo");
    EXPECT_EQ(places(), withThird) << "the same transitions back in their places";

    // The third picture removed again (the user confirms): the first two keep their curve.
    table.selectRow(2);
    w.click("removeImage");
    ASSERT_EQ(w.target->textureCount(), 2u);
    ASSERT_EQ(morphs().size(), 1u);
    EXPECT_EQ(morphs()[0], shapedOne);
    EXPECT_EQ(keysOf(*shapedOne), shape);

    // Saved, closed and opened again.
    ASSERT_TRUE(w.shell.documents.saveDocument(w.controller));
    const fs::path package = w.folder.path() / "Undo.velora";
    ASSERT_NE(w.shell.documents.newDocument(), nullptr); // so that the closed window is not the program's last
    w.controller->window()->close();
    QCoreApplication::processEvents();
    VLDocumentWindowController* reopened = w.shell.documents.openDocumentAtPath(package);
    ASSERT_NE(reopened, nullptr);
    const auto& saved = reopened->document()->selectedMorphTarget()->morphTransitions();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(keysOf(*saved[0]), shape);
}

// Many files chosen together in the window's own dialog: a progress shows over the window once the work has taken
// half a second (the import's clock runs fast here), names the file being read, goes when they are all in, and
// they come in as one step that one Undo takes out.
TEST(AssembledWindowUndo, ManyFilesAddedTogetherShowProgressAndAreOneStep) {
    UndoWindow w;
    const fs::path folder = w.folder.path() / "many";
    fs::create_directories(folder);
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i) {
        names.push_back("p" + std::to_string(i) + ".ppm");
        writeTwoGreyPicture(folder / names.back(), 40, 30, char(20 + 20 * i), char(20 + 20 * i));
    }
    VLMediaImportController& import = *w.controller->panesController().mediaImportController();
    double now = 0;
    import.setProgressClock([&] { return now += 0.2; });
    QStringList labelsSeen;
    bool windowDrawnMeanwhile = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QProgressDialog*>(widget); dialog && dialog->isVisible()) {
                labelsSeen << dialog->labelText();
                // What the window holds, that is: the window itself still shows again what a dialog covered.
                windowDrawnMeanwhile =
                    windowDrawnMeanwhile || w.controller->window()->centralWidget()->updatesEnabled();
            }
    });
    watcher.start(0);
    const UndoWindow::Images before = w.images();

    w.shell.prompts.showsMediaDialogs = true;
    {
        const ModalAnswer answering = chooseTogether(folder, names);
        w.click("addImage");
    }
    watcher.stop();
    ASSERT_EQ(w.target->textureCount(), before.textures.size() + names.size());
    ASSERT_FALSE(labelsSeen.isEmpty()) << "no progress was shown";
    EXPECT_TRUE(labelsSeen.back().startsWith(VLLocalizedText("importing_media"))) << labelsSeen.back().toStdString();
    EXPECT_TRUE(labelsSeen.back().contains("p7.ppm")) << labelsSeen.back().toStdString();
    for (auto* dialog : w.controller->window()->findChildren<QProgressDialog*>())
        EXPECT_FALSE(dialog->isVisible()) << "the progress went with the work";
    // Drawn once with all of them, not again for each file.
    EXPECT_FALSE(windowDrawnMeanwhile);
    EXPECT_TRUE(w.controller->window()->centralWidget()->updatesEnabled());
    EXPECT_EQ(w.editItemText("menu_undo"), UndoWindow::undoTitle("menu_undo", "undo_add_images"));

    w.chooseEditItem("menu_undo");
    EXPECT_EQ(w.images(), before) << "one undo takes them all out";
    EXPECT_EQ(w.editItemText("menu_undo"), QString());
}

// Pictures of another size than the render size chosen together: the Picture Size question, the real sheet over the
// window, offers "Apply to all" while more files wait, and an answer given for all stands for the rest of that
// import (a Cancel too); the question comes again for the next import.
TEST(AssembledWindowUndo, PicturesOfAnotherSizeAskOnceWhenTheAnswerIsGivenForAll) {
    struct Answer {
        int tag;
        bool forAll;
    };
    struct Case {
        const char* what;
        std::vector<Answer> answers; // in the order the questions come
        std::vector<int> addedModes; // the resize modes of the pictures added
    };
    const Case cases[] = {
        {"Fit for all at the first question", {{3, true}}, {2, 2, 2, 2, 2}},
        {"Stretch for the first, then Cancel for all", {{1, false}, {0, true}}, {0}},
        {"each answered on its own", {{1, false}, {2, false}, {3, false}, {1, false}, {2, false}}, {0, 1, 2, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UndoWindow w;
        const fs::path folder = w.folder.path() / "tall";
        fs::create_directories(folder);
        std::vector<std::string> names;
        for (int i = 0; i < 5; ++i) {
            names.push_back("t" + std::to_string(i) + ".ppm");
            writeGreyPicture(folder / names.back(), 24, 48);
        }
        VLMediaImportController& import = *w.controller->panesController().mediaImportController();
        const UndoWindow::Images before = w.images();

        w.shell.prompts.showsMediaDialogs = true;
        {
            const ModalAnswer answering = chooseTogether(folder, names);
            w.click("addImage");
        }
        size_t asked = 0;
        while (asked < c.answers.size()) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return import.resizeSheet() && import.resizeSheet()->isVisible(); }))
                << "question " << asked + 1 << " did not come";
            VLResizeSheet& sheet = *import.resizeSheet();
            const Answer answer = c.answers[asked++];
            // Offered while more files wait, and only then.
            const bool lastFile = import.pendingFileCount() == 0;
            ASSERT_EQ(sheet.applyToAllBox() != nullptr, !lastFile);
            if (answer.forAll)
                QTest::mouseClick(sheet.applyToAllBox(), Qt::LeftButton, {},
                                  QPoint(4, sheet.applyToAllBox()->height() / 2));
            EXPECT_EQ(sheet.appliesToAll(), answer.forAll);
            QTest::mouseClick(sheet.buttonWithTag(answer.tag), Qt::LeftButton);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(import.resizeSheet(), nullptr) << "asked more often than answered";
        EXPECT_EQ(import.pendingFileCount(), 0u);
        std::vector<int> modes;
        for (size_t i = before.textures.size(); i < w.target->textureCount(); ++i)
            modes.push_back(w.target->textures()[i]->resizeMode());
        EXPECT_EQ(modes, c.addedModes);
        if (c.addedModes.size() > 1) {
            EXPECT_EQ(w.editItemText("menu_undo"), UndoWindow::undoTitle("menu_undo", "undo_add_images"));
            w.chooseEditItem("menu_undo");
            EXPECT_EQ(w.images(), before) << "one step";
        }

        // The next import asks again.
        {
            const ModalAnswer answering = chooseTogether(folder, {names[0], names[1]});
            w.click("addImage");
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return import.resizeSheet() && import.resizeSheet()->isVisible(); }));
        QTest::mouseClick(import.resizeSheet()->buttonWithTag(0), Qt::LeftButton);
        QCoreApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitFor([&] { return import.resizeSheet() && import.resizeSheet()->isVisible(); }));
        QTest::mouseClick(import.resizeSheet()->buttonWithTag(0), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(import.resizeSheet(), nullptr);
    }
}

/// Every editor pane and the timeline drawn now; the problems the log heard meanwhile.
std::vector<std::string> drawnEverythingLogging(UndoWindow& w) {
    const auto log = CapturedLog::fresh();
    for (VLOpenGLEditorView* pane : w.controller->editorViews())
        pane->grabFramebuffer();
    w.controller->window()->grab();
    QCoreApplication::processEvents();
    return log->takeProblems();
}

/// Whether the first curve is switched on, picture by picture (the warp last), at the start.
std::vector<bool> curveActivity(const VLMorphTarget& target) {
    std::vector<bool> on;
    const VLCurve& curve = *target.curves().at(0);
    for (uint64_t stack = 0; stack < curve.stackActiveStates().size(); ++stack)
        on.push_back(curve.isActiveAtTime(YKTimeValueZero, int64_t(stack)));
    return on;
}

TEST(AssembledWindowUndo, PicturesRemovedAddedOrMovedUnderACurveComeBackWithItsStatesAndEveryPaneDraws) {
    struct Case {
        const char* what;
        std::function<void(UndoWindow&)> change;
        std::vector<bool> activity; // the curve on or off on each picture and the warp, after the change
    };
    const Case cases[] = {
        {"Remove Image of the second picture",
         [](UndoWindow& w) {
             w.controller->panesController().imageTV()->selectRow(1);
             w.click("removeImage");
         },
         {true, false, true}},
        {"Remove Image of the picture the curve is off on",
         [](UndoWindow& w) {
             w.controller->panesController().imageTV()->selectRow(2);
             w.click("removeImage");
         },
         {true, true, true}},
        {"Add Image…", [](UndoWindow& w) { w.addThroughImagesPane(writeGreyPicture(w.folder.path() / "d.ppm", 40, 30)); },
         {true, true, false, true, true}},
        {"the third picture dragged to the front",
         [](UndoWindow& w) {
             VLImageTableView& table = *w.controller->panesController().imageTV();
             std::unique_ptr<QMimeData> dragged(table.mimeDataForDraggingRows({2}));
             ASSERT_TRUE(dragged);
             const QPoint firstRow = table.visualRect(table.model()->index(0, 0)).center();
             ASSERT_TRUE(w.dropOnImageTable(*dragged, firstRow, Qt::MoveAction));
         },
         {false, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UndoWindow w;
        w.addThroughImagesPane(writeGreyPicture(w.folder.path() / "third.ppm", 40, 30));
        ASSERT_EQ(w.target->textureCount(), 3u);
        // The curve is switched off on the third picture and placed by hand on the second; the last pane shows
        // the preview.
        VLCurve& curve = *w.target->curves().at(0);
        curve.setActiveState(false, 2, YKTimeValueZero, YKTimeValueZero);
        curve.setReferenceAtTime(true, YKTimeValueZero, 1);
        w.target->setChannelForEditor(VLPreviewChannel, 2);
        ASSERT_TRUE(w.shell.documents.saveDocument(w.controller));
        const std::string saved = w.savedArchive();
        w.document.undoManager()->removeAllActions();
        ASSERT_TRUE(drawnEverythingLogging(w).empty());
        const std::vector<bool> before{true, true, false, true};

        c.change(w);
        EXPECT_EQ(curveActivity(*w.target), c.activity) << "the curve stays off on its picture";
        EXPECT_TRUE(drawnEverythingLogging(w).empty());
        ASSERT_TRUE(w.shell.documents.saveDocument(w.controller));
        const std::string changed = w.savedArchive();
        EXPECT_NE(changed, saved);

        w.chooseEditItem("menu_undo");
        EXPECT_EQ(curve.stackActiveStates().size(), w.target->stackCount());
        EXPECT_EQ(curve.stackReferenceStates().size(), w.target->stackCount());
        EXPECT_EQ(curveActivity(*w.target), before) << "off on the third picture alone, as before";
        EXPECT_TRUE(curve.isReferenceAtTime(YKTimeValueZero, 1));
        const auto problems = drawnEverythingLogging(w);
        EXPECT_TRUE(problems.empty()) << problems.front();
        ASSERT_TRUE(w.shell.documents.saveDocument(w.controller));
        EXPECT_TRUE(w.savedArchive() == saved) << "undone, the document saves as before";

        w.chooseEditItem("menu_redo");
        EXPECT_EQ(curveActivity(*w.target), c.activity);
        EXPECT_TRUE(drawnEverythingLogging(w).empty());
        ASSERT_TRUE(w.shell.documents.saveDocument(w.controller));
        EXPECT_TRUE(w.savedArchive() == changed) << "redone, as after the change";
    }
}

TEST(AssembledWindowUndo, ThirtyPicturesChosenTogetherInANewDocumentEachGetAShareOfTheMorph) {
    NewDocumentWindow w("assembled-thirty");
    const fs::path folder = w.folder.path() / "thirty";
    fs::create_directories(folder);
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i) {
        names.push_back("p" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".ppm");
        writeTwoGreyPicture(folder / names.back(), 40, 30, char(8 * i), char(8 * i));
    }
    w.shell.prompts.showsMediaDialogs = true;
    {
        const ModalAnswer answering = chooseTogether(folder, names);
        auto* add = w.controller->window()->findChild<QPushButton*>("addImage");
        ASSERT_NE(add, nullptr);
        QTest::mouseClick(add, Qt::LeftButton);
    }
    QTRY_COMPARE(w.target->textureCount(), uint64_t(30));
    const auto& morphs = w.target->morphTransitions();
    ASSERT_EQ(morphs.size(), 29u);
    const double frames = YKTimeValueGetSeconds(w.target->duration()) * 24;
    EXPECT_EQ(YKTimeValueGetSeconds(morphs.front()->startTime()), 0.0);
    EXPECT_NEAR(YKTimeValueGetSeconds(morphs.back()->endTime()) * 24, frames, 1e-9);
    for (size_t k = 0; k < morphs.size(); ++k) {
        const double length = YKTimeValueGetSeconds(morphs[k]->endTime()) - YKTimeValueGetSeconds(morphs[k]->startTime());
        EXPECT_NEAR(length * 24, frames / 29, 1.0) << "transition " << k;
        if (k > 0)
            EXPECT_TRUE(YKT_EQ(morphs[k]->startTime(), morphs[k - 1]->endTime())) << "transition " << k;
    }
    // The morph starts with the first picture: the preview at 0 shows it.
    EXPECT_EQ(w.target->getRenderDataForTime(YKTimeValueZero, nullptr).textures.at(0), w.target->textures()[0]);
    const auto problems = [&] {
        const auto log = CapturedLog::fresh();
        for (VLOpenGLEditorView* pane : w.controller->editorViews())
            pane->grabFramebuffer();
        return log->takeProblems();
    }();
    EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST(AssembledWindowUndo, ATransitionTheUserMovedKeepsItsTimesAndTheHoldAfterItWhilePicturesComeAndGo) {
    UndoWindow w;
    for (const char* name : {"c.ppm", "d.ppm"})
        w.addThroughImagesPane(writeGreyPicture(w.folder.path() / name, 40, 30));
    ASSERT_EQ(w.target->textureCount(), 4u);
    // In frames of the 24 a second: A -> B, B -> C, C -> D.
    const auto frames = [&] {
        std::vector<std::pair<double, double>> list;
        for (const auto& transition : w.target->morphTransitions())
            list.emplace_back(YKTimeValueGetSeconds(transition->startTime()) * 24,
                              YKTimeValueGetSeconds(transition->endTime()) * 24);
        return list;
    };
    using Frames = std::vector<std::pair<double, double>>;
    ASSERT_EQ(frames(), (Frames{{0, 40}, {40, 80}, {80, 120}}));
    // The end of A -> B dragged from frame 40 to frame 21 in the timeline: B holds from there to frame 40.
    const auto ab = w.target->morphTransitions()[0];
    ab->startManipulating();
    ab->setEndTime(YKTimeValueMake(24000, 21000));
    ab->stopManipulating();
    const Frames moved{{0, 21}, {40, 80}, {80, 120}};
    ASSERT_EQ(frames(), moved);

    // A fifth picture at the end brings the others' average time: every time, the hold included, in proportion.
    w.addThroughImagesPane(writeGreyPicture(w.folder.path() / "e.ppm", 40, 30));
    EXPECT_EQ(frames(), (Frames{{0, 15}, {30, 60}, {60, 90}, {90, 120}}));
    EXPECT_EQ(w.target->morphTransitions()[0], ab);
    w.chooseEditItem("menu_undo");
    EXPECT_EQ(frames(), moved);

    // The last picture removed: its time goes to all in proportion, the hold of B included.
    w.controller->panesController().imageTV()->selectRow(3);
    w.click("removeImage");
    EXPECT_EQ(frames(), (Frames{{0, 31}, {60, 120}}));
    w.chooseEditItem("menu_undo");
    EXPECT_EQ(frames(), moved);
    // C removed: A -> B and the hold stay, B -> D spans what B -> C and C -> D did.
    w.controller->panesController().imageTV()->selectRow(2);
    w.click("removeImage");
    EXPECT_EQ(frames(), (Frames{{0, 21}, {40, 120}}));
    w.chooseEditItem("menu_undo");
    EXPECT_EQ(frames(), moved);
    w.chooseEditItem("menu_redo");
    EXPECT_EQ(frames(), (Frames{{0, 21}, {40, 120}}));
}

} // namespace
