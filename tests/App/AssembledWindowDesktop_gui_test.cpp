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
#include <QTimer>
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
/// launchers (xdg-open, "gio open") hand a file on by writing their name and its address into "opened";
/// xdg-mime and "gio mime" name the program for a type that `defaults` lists ("text/html firefox.desktop", one
/// type a line). A program written "+vlc.desktop" is only registered for its type, not its default: gio lists it
/// under "Registered applications", xdg-mime names nothing. A slow desktop's xdg-mime answers only once the test
/// calls release().
class FakeDesktop {
public:
    enum class Speed { prompt, slow };
    FakeDesktop(std::initializer_list<const char*> tools, const std::string& defaults, Speed speed = Speed::prompt) {
        const fs::path& place = folder();
        for (const char* tool : {"xdg-open", "xdg-mime", "gio"})
            fs::remove(place / tool);
        for (const char* tool : tools)
            writeTool(place / tool, script(tool, speed));
        std::ofstream(place / "defaults") << defaults;
        fs::remove(place / "opened");
        fs::remove(place / "released");
        environment_.set("PATH", place.c_str());
    }
    /// Lets a slow desktop's xdg-mime answer.
    void release() const { std::ofstream(folder() / "released") << "\n"; }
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
    static std::string script(const std::string& tool, Speed speed) {
        // Shell built-ins only: nothing else is on the PATH. A "+" before a program marks it registered only.
        const std::string lookUp = "while read -r type entry; do [ \"$type\" = \"$TYPE\" ] && ANSWER=$entry; done "
                                   "< \"${0%/*}/defaults\"\nREGISTERED=${ANSWER#+}\n"
                                   "[ \"$REGISTERED\" != \"$ANSWER\" ] && ANSWER=\n";
        // Waits for the test (ten seconds at most), polling with the system's sleep.
        const std::string waitForRelease =
            speed == Speed::slow ? "i=0; while [ ! -e \"${0%/*}/released\" ] && [ $i -lt 200 ]; do /bin/sleep 0.05; "
                                   "i=$((i+1)); done\n"
                                 : "";
        if (tool == "xdg-open")
            return "#!/bin/sh\necho \"xdg-open $1\" >> \"${0%/*}/opened\"\n";
        if (tool == "xdg-mime")
            return "#!/bin/sh\n" + waitForRelease + "[ \"$1\" = query ] && [ \"$2\" = default ] || exit 1\nTYPE=$3\n" +
                   lookUp + "[ -n \"$ANSWER\" ] && echo \"$ANSWER\"\nexit 0\n";
        return "#!/bin/sh\nif [ \"$1\" = open ]; then echo \"gio open $2\" >> \"${0%/*}/opened\"; exit 0; fi\n"
               "TYPE=$2\n" +
               lookUp +
               "if [ -n \"$ANSWER\" ]; then echo \"Default application for \\\"$TYPE\\\": $ANSWER\"; "
               "else echo \"No default applications for \\\"$TYPE\\\"\"; fi\n"
               "if [ -n \"$REGISTERED\" ]; then printf 'Registered applications:\\n\\t%s\\n' \"$REGISTERED\"; "
               "else echo \"No registered applications\"; fi\nexit 0\n";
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

/// The address a launcher is handed for `file`.
std::string address(const fs::path& file) {
    return QUrl::fromLocalFile(qtext(file)).toEncoded().toStdString();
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
        const char* launcher; // the one handed the guide; none when nothing is promised
    } cases[] = {
        {"xdg-open without a program for web pages", {"xdg-open", "xdg-mime"}, "video/quicktime vlc.desktop\n", nullptr},
        {"gio without a program for web pages", {"gio"}, "", nullptr},
        {"xdg-open with a browser", {"xdg-open", "xdg-mime"}, "text/html firefox.desktop\n", "xdg-open"},
        {"gio with a browser", {"gio", "xdg-open"}, "text/html firefox.desktop\n", "xdg-open"},
        {"gio alone, with a browser", {"gio"}, "text/html firefox.desktop\n", "gio open"},
        {"gio alone, with a browser registered but not the default", {"gio"}, "text/html +firefox.desktop\n",
         "gio open"},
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
        if (c.launcher) {
            EXPECT_EQ(texts[0], VLLocalizedText("userguide_alert_msg")) << "the browser is about to open";
            ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.opened().empty(); }));
            ASSERT_EQ(desktop.opened().size(), 1u);
            EXPECT_EQ(desktop.opened()[0], std::string(c.launcher) + " " + address(guide));
        } else {
            EXPECT_EQ(plain(texts[0]), plain(VLLocalizedText("userguide_not_opened_msg", qtext(guide))));
            EXPECT_TRUE(desktop.opened().empty()) << "nothing handed to a launcher that cannot show it";
        }
    }
}

TEST(AssembledWindowDesktop, TheWindowKeepsDrawingWhileTheDesktopIsSlowToSayWhatOpensTheGuide) {
    NewDocumentWindow w("desktop-slow");
    w.shell.application.setPrompts(nullptr);
    FakeDesktop desktop({"xdg-open", "xdg-mime"}, "text/html firefox.desktop\n", FakeDesktop::Speed::slow);
    // The desktop answers only once the program's event loop has run a timer of its own: a window frozen while it
    // waits would see the tool time out instead, and ask its question without it.
    bool eventLoopRan = false;
    QTimer waiting;
    waiting.setInterval(50);
    QObject::connect(&waiting, &QTimer::timeout, [&] {
        eventLoopRan = true;
        desktop.release();
    });
    bool releasedBeforeTheQuestion = false;
    auto answer = answerModal<QMessageBox>([&](QMessageBox& alert) {
        releasedBeforeTheQuestion = eventLoopRan;
        EXPECT_EQ(alert.text(), VLLocalizedText("userguide_alert_msg"));
        QTest::keyClick(&alert, Qt::Key_Return);
    });
    waiting.start();
    ASSERT_TRUE(chooseMenuItem(*w.controller, "menu_help", "menu_user_guide"));
    waiting.stop();
    EXPECT_TRUE(releasedBeforeTheQuestion) << "the window's events ran while the desktop was asked";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.opened().empty(); }));
    EXPECT_EQ(desktop.opened().size(), 1u) << "asked once, opened once";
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
    const struct {
        const char* desktop;
        std::initializer_list<const char*> tools;
        const char* defaults;
        const char* launcher; // the one handed the movie; none when there is no player
    } cases[] = {
        {"no movie player", {"xdg-open", "xdg-mime"}, "text/html a.desktop\n", nullptr},
        {"a movie player", {"xdg-open", "xdg-mime"}, "video/quicktime vlc.desktop\n", "xdg-open"},
        {"gio alone, a player registered but not the default", {"gio"}, "video/quicktime +vlc.desktop\n", "gio open"},
        {"gio alone, nothing registered", {"gio"}, "text/html a.desktop\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        FakeDesktop desktop(c.tools, c.defaults);
        fs::remove(movie);
        VLRenderSheet* sheet = openRenderSheet(*w.controller);
        ASSERT_NE(sheet, nullptr);
        sheet->showOutputCheckBox()->setChecked(true);
        std::vector<QString> texts;
        texts = alertsWhile([&] { ASSERT_TRUE(renderAndWait(*sheet)); }, 1);
        ASSERT_EQ(texts.size(), 1u) << "one message";
        EXPECT_EQ(plain(texts[0]), plain(VLLocalizedText(c.launcher ? "render_done_movie" : "render_done_movie_no_viewer",
                                                         qtext(movie))));
        if (c.launcher) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.opened().empty(); }));
            EXPECT_EQ(desktop.opened()[0], std::string(c.launcher) + " " + address(movie));
        } else {
            EXPECT_TRUE(desktop.opened().empty());
        }
    }
}
