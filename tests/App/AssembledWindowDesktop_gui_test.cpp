// What the program hands to the desktop's programs, as a user meets it in the assembled window: the user guide
// and a rendered movie go to the program the desktop has for web pages or movies, and where the desktop has none
// (the launcher installed all the same) one message says where the file is, without a question first.
#include "MenuTestSupport.h"
#include "NSBundle.h"
#include "ModalAnswer.h"
#include "RenderSheetDriving.h"
#include "ScopedEnvironment.h"
#include "ShellTestSupport.h"
#include "VLInterfaceText.h"
#include "VLRenderSheet.h"
#include "VLUserPrompts.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// A desktop of the test's own, alone on the PATH while the object lives, with only the tools named. The
/// launchers (xdg-open, "gio open") hand a file on by writing its address into "opened"; xdg-mime and "gio mime"
/// name the program for a type that `defaults` lists ("text/html firefox.desktop", one type a line).
class FakeDesktop {
public:
    FakeDesktop(std::initializer_list<const char*> tools, const std::string& defaults) {
        const fs::path& place = folder();
        for (const char* tool : {"xdg-open", "xdg-mime", "gio"})
            fs::remove(place / tool);
        for (const char* tool : tools)
            writeTool(place / tool, script(tool));
        std::ofstream(place / "defaults") << defaults;
        fs::remove(place / "opened");
        environment_.set("PATH", place.c_str());
    }
    /// What was handed to a launcher, one address a line.
    std::vector<std::string> opened() const {
        std::vector<std::string> lines;
        std::ifstream in(folder() / "opened");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

private:
    /// One for the process: the desktop services keep the launcher they found first.
    static const fs::path& folder() {
        static const struct Folder {
            fs::path path = fs::temp_directory_path() / ("velora-desktop-" + std::to_string(getpid()));
            Folder() { fs::create_directories(path); }
            ~Folder() {
                std::error_code error;
                fs::remove_all(path, error);
            }
        } made;
        return made.path;
    }
    static std::string script(const std::string& tool) {
        // Shell built-ins only: nothing else is on the PATH.
        const std::string lookUp = "while read -r type entry; do [ \"$type\" = \"$TYPE\" ] && ANSWER=$entry; done "
                                   "< \"${0%/*}/defaults\"\n";
        if (tool == "xdg-open")
            return "#!/bin/sh\necho \"$1\" >> \"${0%/*}/opened\"\n";
        if (tool == "xdg-mime")
            return "#!/bin/sh\n[ \"$1\" = query ] && [ \"$2\" = default ] || exit 1\nTYPE=$3\n" + lookUp +
                   "[ -n \"$ANSWER\" ] && echo \"$ANSWER\"\nexit 0\n";
        return "#!/bin/sh\nif [ \"$1\" = open ]; then echo \"$2\" >> \"${0%/*}/opened\"; exit 0; fi\nTYPE=$2\n" +
               lookUp +
               "if [ -n \"$ANSWER\" ]; then echo \"Default application for \\\"$TYPE\\\": $ANSWER\"; "
               "else echo \"No default applications for \\\"$TYPE\\\"\"; fi\nexit 0\n";
    }
    static void writeTool(const fs::path& path, const std::string& text) {
        std::ofstream(path) << text;
        fs::permissions(path, fs::perms::owner_all);
    }

    ScopedEnvironment environment_;
};

/// The texts of the alerts the window shows while `act` runs, each answered with Return as it comes.
std::vector<QString> alertsWhile(const std::function<void()>& act, int expected) {
    std::vector<QString> texts;
    std::vector<ModalAnswer> answers;
    for (int i = 0; i < expected; ++i)
        answers.push_back(answerModal<QMessageBox>([&texts](QMessageBox& alert) {
            texts.push_back(alert.text());
            QTest::keyClick(&alert, Qt::Key_Return);
        }));
    act();
    EXPECT_TRUE(QTest::qWaitFor([&] { return int(texts.size()) >= expected; }));
    return texts;
}

/// The words of `text` without the markup that keeps a path on a line of its own.
QString plain(const QString& text) {
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText().simplified();
}

} // namespace

TEST(AssembledWindowDesktop, TheUserGuideIsPromisedOnlyWhenTheDesktopHasAProgramForWebPages) {
    const struct {
        const char* desktop;
        std::initializer_list<const char*> tools;
        const char* defaults;
        bool opens;
    } cases[] = {
        {"xdg-open without a program for web pages", {"xdg-open", "xdg-mime"}, "video/quicktime vlc.desktop\n", false},
        {"gio without a program for web pages", {"gio"}, "", false},
        {"xdg-open with a browser", {"xdg-open", "xdg-mime"}, "text/html firefox.desktop\n", true},
        {"gio with a browser", {"gio", "xdg-open"}, "text/html firefox.desktop\n", true},
    };
    const auto installed = NSBundle::mainBundle()->pathForResource("userguide", "html");
    ASSERT_TRUE(installed);
    const fs::path guide = *installed;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        NewDocumentWindow w("desktop-guide");
        w.shell.application.setPrompts(nullptr); // the program's own alerts
        FakeDesktop desktop(c.tools, c.defaults);
        const auto texts =
            alertsWhile([&] { ASSERT_TRUE(chooseMenuItem(*w.controller, "menu_help", "menu_user_guide")); }, 1);
        ASSERT_EQ(texts.size(), 1u) << "one message";
        if (c.opens) {
            EXPECT_EQ(texts[0], VLLocalizedText("userguide_alert_msg")) << "the browser is about to open";
            ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.opened().empty(); }));
            EXPECT_NE(desktop.opened()[0].find(guide.filename().string()), std::string::npos);
        } else {
            EXPECT_EQ(plain(texts[0]), plain(VLLocalizedText("userguide_not_opened_msg", qtext(guide))));
            EXPECT_TRUE(desktop.opened().empty()) << "nothing handed to a launcher that cannot show it";
        }
    }
}

TEST(AssembledWindowDesktop, AFinishedMovieIsShownOnlyByAProgramTheDesktopHasForMovies) {
    NewDocumentWindow w("desktop-movie");
    w.shell.prompts.mediaAnswer = writeGreyPicture(w.folder.path() / "first.ppm", 32, 24);
    w.controller->windowActions.at("addImage:").perform();
    w.document.setHasPartialRendering(true);
    w.document.setRenderFrom(0);
    w.document.setRenderTo(1.0f / 24);
    const fs::path movie = w.folder.path() / "Clip.mov";
    w.document.setOutputPath(movie.string());
    VLQtUserPrompts alerts; // the program's own
    w.controller->setPrompts(&alerts);
    for (const bool player : {false, true}) {
        SCOPED_TRACE(player ? "a movie player" : "no movie player");
        FakeDesktop desktop({"xdg-open", "xdg-mime"},
                            player ? "video/quicktime vlc.desktop\n" : "text/html a.desktop\n");
        fs::remove(movie);
        VLRenderSheet* sheet = openRenderSheet(*w.controller);
        ASSERT_NE(sheet, nullptr);
        sheet->showOutputCheckBox()->setChecked(true);
        std::vector<QString> texts;
        texts = alertsWhile([&] { ASSERT_TRUE(renderAndWait(*sheet)); }, 1);
        ASSERT_EQ(texts.size(), 1u) << "one message";
        EXPECT_EQ(plain(texts[0]),
                  plain(VLLocalizedText(player ? "render_done_movie" : "render_done_movie_no_viewer", qtext(movie))));
        if (player) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.opened().empty(); }));
            EXPECT_NE(desktop.opened()[0].find("Clip.mov"), std::string::npos);
        } else {
            EXPECT_TRUE(desktop.opened().empty());
        }
    }
}
