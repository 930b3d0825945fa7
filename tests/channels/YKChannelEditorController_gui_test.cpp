/*
 * Drives the channel editor panel and the embedded channel list through their widgets and actions,
 * then checks the channels' data, the undo stack and what the controls show. A sample element owns
 * three channels of different kinds and answers requests to swap one for another; the fixture
 * hands it to a fresh controller for each panel test. Most checks compare a text dump of the
 * element's channels taken before and after an action, so an edit, its undo and its redo can be
 * told apart. Edits that raise an alert need their answer prepared before the action is called.
 * Values typed into a field take effect only when the matching change action is called or the
 * field itself commits.
 */
#include "ChannelTestSupport.h"
#include "YKAlgebricChannel.h"
#include "YKChannelArray.h"
#include "YKChannelColorCell.h"
#include "YKChannelEditorController.h"
#include "YKChannelGroup.h"
#include "YKConstantChannel.h"
#include "YKEmbeddedChannelController.h"

#include "ModalAnswer.h"
#include "QtTestApplication.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

/// An element for the outlines that owns its channels and swaps them when asked (unless told to refuse).
class TestElement : public YKChannelElement, public YKChannelOwner {
public:
    explicit TestElement(std::string name) : name_(std::move(name)) {}
    // Tests and controllers share the channels and may hold them longer than this element lives,
    // so the plain back pointer to the owner is cleared here; otherwise it would dangle.
    ~TestElement() override {
        for (const auto& channel : array_->channels())
            channel->setOwner(nullptr);
    }
    std::string name() const override { return name_; }
    std::shared_ptr<YKChannelArray> channelArray() const override { return array_; }
    NSUndoManager* undoManager() const override { return &undo; }
    // Swaps the channel within the array and moves the ownership along with it. Returns false with
    // the array and both owners as they were when told to refuse or when the array does not take
    // the swap.
    bool replaceChannel(const std::shared_ptr<YKChannel>& channel,
                        const std::shared_ptr<YKChannel>& replacement) override {
        // Counted before the refusal is looked at, so a refused request counts too: zero means
        // that the owner was not even asked.
        ++replacements;
        if (refuses || !array_->replaceChannel(channel, replacement))
            return false;
        // Ownership moves only once the array has accepted the swap. The replacement needs this
        // element as its owner, or a later change of its kind would find nobody to ask.
        channel->setOwner(nullptr);
        replacement->setOwner(this);
        return true;
    }
    // Makes a channel of kind T that is owned by this element from the start. A negative group,
    // the default, leaves it ungrouped; otherwise the group with that index must exist already.
    template <class T> std::shared_ptr<T> add(const std::string& name, int group = -1) {
        auto channel = std::make_shared<T>(name);
        channel->setOwner(this);
        if (group < 0)
            array_->addChannel(channel);
        else
            array_->addChannelToGroup(channel, uint32_t(group));
        return channel;
    }

    // Mutable because undoManager() is const and still hands out a pointer through which steps are
    // registered.
    mutable NSUndoManager undo;
    bool refuses = false;
    int replacements = 0;

private:
    std::string name_;
    std::shared_ptr<YKChannelArray> array_ = std::make_shared<YKChannelArray>();
};

/// An element with a group "shape" holding a keyframed "blend" (keys (0, 0), (1, 1), (2, 0)), then an algebraic
/// "wave" and a constant "level" ungrouped.
std::shared_ptr<TestElement> sampleElement(const std::string& name) {
    auto element = std::make_shared<TestElement>(name);
    element->channelArray()->addGroupWithName("shape");
    auto blend = element->add<YKKeyFramedChannel>("blend", 0);
    // The value comes first and the time second: the third of these calls puts value 0 at 2 s, not
    // value 2 at 0 s.
    blend->setValueForKeyframe(0, *at(0));
    blend->setValueForKeyframe(1, *at(1));
    blend->setValueForKeyframe(0, *at(2));
    element->add<YKAlgebricChannel>("wave")->setExpression("sin(t)");
    element->add<YKConstantChannel>("level")->setValue(0.5f, YKTime());
    // Drops whatever building the channels registered, so that canUndo() tells about the test's
    // own edits.
    element->undo.removeAllActions();
    return element;
}

/// What the channel editor can change in an element's channels, as text: two descriptions differ exactly when
/// an edit changed something.
std::string describe(const YKChannelArray& array) {
    // Writes one line per channel in the array's order, with the fields that matter for its kind.
    // The sample's constant gives "level: constant 0.5".
    std::ostringstream out;
    for (const auto& channel : array.channels()) {
        out << channel->name() << ':';
        if (const auto* keyframed = dynamic_cast<const YKKeyFramedChannel*>(channel.get())) {
            out << " mode " << keyframed->keyFrameChannelMode() << " repeat " << keyframed->repeatMode();
            for (const auto& key : keyframed->allKeyframes()) {
                // The result is dereferenced without a check, which holds because the key comes
                // from allKeyframes() of the same channel.
                const _TDHermiteParam p = *keyframed->hermiteValueForKeyframe(*key);
                out << " (" << key->time() << ", " << keyframed->valueForKeyframe(*key) << ", " << p.tension << '/'
                    << p.continuity << '/' << p.bias << ')';
            }
        } else if (const auto* algebraic = dynamic_cast<const YKAlgebricChannel*>(channel.get())) {
            out << " expression " << algebraic->expression().value_or("none");
        } else if (dynamic_cast<const YKConstantChannel*>(channel.get())) {
            out << " constant " << channel->valueForTime(YKTime());
        }
        out << '\n';
    }
    return out.str();
}

/// Types `text` over what the field shows, as a user who selected it all; pressing Return is left to the caller.
void typeOver(QLineEdit& field, const QString& text) {
    // The old text is deleted by a key of its own, so an empty `text` really leaves the field
    // empty; typing no keys over a selection would leave the old text. Key events also mark the
    // QLineEdit as modified, which setText() would not do.
    field.selectAll();
    QTest::keyClick(&field, Qt::Key_Backspace);
    QTest::keyClicks(&field, text);
}

/// Counts the alerts that come up while it lives, answering each: an alert where none is due fails a check
/// instead of blocking the test.
class AlertCounter {
public:
    // A modal alert runs its own event loop inside the call that raised it, and the timer keeps
    // firing in that loop. That is how an alert can be answered while the test itself is blocked.
    AlertCounter() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // The visibility test skips an alert that is not on screen yet or is already closing,
            // so one alert is not counted at two ticks.
            if (auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                alert && alert->isVisible()) {
                ++count;
                alert->reject();
            }
        });
        timer_.start();
    }
    int count = 0;

private:
    QTimer timer_;
};

// Collects the texts in column 0 for one level of the tree; the default parent is the invisible
// root, which gives the top-level rows.
std::vector<std::string> rowNames(const QAbstractItemModel& model, const QModelIndex& parent = {}) {
    std::vector<std::string> names;
    for (int row = 0; row < model.rowCount(parent); ++row)
        names.push_back(model.index(row, 0, parent).data().toString().toStdString());
    return names;
}

// Gives each test its own sample element and a shown, expanded panel on it with no row selected
// yet. Tests pick a row with select(), which makes the controller edit that channel, and then read
// the channel back with edited().
class ChannelEditorTest : public ::testing::Test {
protected:
    ChannelEditorTest() {
        controller.setElements({element});
        controller.showChannelEditor(); // laid out, so the curve view has its size
        controller.expandOutlineView();
    }
    /// Selects the outline row named `name` (at the top level or one level down).
    void select(const std::string& name) {
        // The first match wins, so row names should be unique in the part searched. With two
        // elements a grouped channel lies one level deeper than this looks. FAIL() leaves only
        // this function, and the calling test goes on.
        YKChannelOutlineModel& model = *controller.outlineModel();
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row, 0);
            if (index.data().toString().toStdString() == name)
                return controller.elementOV()->setCurrentIndex(index);
            for (int child = 0; child < model.rowCount(index); ++child)
                if (model.index(child, 0, index).data().toString().toStdString() == name)
                    return controller.elementOV()->setCurrentIndex(model.index(child, 0, index));
        }
        FAIL() << "no row " << name;
    }
    template <class T> std::shared_ptr<T> edited() const {
        // Null both when nothing is being edited and when the channel is of another kind, so tests
        // assert the result before using it.
        return std::dynamic_pointer_cast<T>(controller.channelBeingEdited());
    }
    /// Clicks a key of the edited keyframed channel in the panel's curve view.
    void clickKey(float time, float value, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        YKChannelView& view = *controller.channelView();
        // Fixes the visible area to times -1 to 3 and values -1 to 2 (origin, then width 4 and
        // height 3), which the position below relies on. A key outside that area cannot be hit.
        view.setDisplayedBounds({-1, -1, 4, 3});
        view.grab(); // lays out the key cells
        // Maps time and value to widget coordinates, whose y grows downwards. The key (1, 1) lies
        // at (1 + 1) / 4, half of the width, and (1 + 1) / 3, two thirds of the height from the
        // bottom, thus one third from the top.
        const QPointF at((time + 1) / 4 * view.width(), view.height() - (value + 1) / 3 * view.height());
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The held buttons differ between the two events, as Qt reports them: the left button
            // is down during the press and no longer down at the release. sendEvent() delivers at
            // once, so the selection can be checked as soon as clickKey() returns.
            QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, modifiers);
            QApplication::sendEvent(&view, &event);
        }
    }

    // Declared first because members are initialised in this order: a QApplication must exist
    // before the controller creates its widgets.
    QApplication& application = QtTestApplication();
    // Declared before the controller, so this reference to the element is released after the
    // controller is gone.
    std::shared_ptr<TestElement> element = sampleElement("morph");
    YKChannelEditorController controller;
};

// ---- outline ----

TEST_F(ChannelEditorTest, OutlineOfOneElementAndOfTwo) {
    // The same model object serves both halves of this test; setElements() refills it, so indexes
    // are fetched anew after that call.
    YKChannelOutlineModel& model = *controller.outlineModel();
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "values");
    // One element: its groups, then its ungrouped channels.
    EXPECT_EQ(rowNames(model), (std::vector<std::string>{"shape", "wave", "level"}));
    EXPECT_EQ(rowNames(model, model.index(0, 0)), (std::vector<std::string>{"blend"}));
    EXPECT_TRUE(model.hasChildren(model.index(0, 0)));
    EXPECT_FALSE(model.hasChildren(model.index(1, 0)));
    // Row 2 is "level" and column 1 holds the values, hence the constant's 0.5.
    EXPECT_EQ(model.index(2, 1).data().toString(), "0.5");
    EXPECT_FALSE(model.index(0, 1).data().isValid()) << "groups have no value";

    // Two elements: the elements, each with its own tree.
    controller.setElements({element, sampleElement("second")});
    EXPECT_EQ(rowNames(model), (std::vector<std::string>{"morph", "second"}));
    EXPECT_EQ(rowNames(model, model.index(1, 0)), (std::vector<std::string>{"shape", "wave", "level"}));

    // Row styles: elements purple and bold, groups bold, channels plain, values right-aligned at 11 points.
    EXPECT_EQ(model.index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(128, 0, 128));
    EXPECT_TRUE(model.index(0, 0).data(Qt::FontRole).value<QFont>().bold());
    // Under an element the rows are its groups and then its ungrouped channels, so row 1 of
    // "morph" is "wave".
    const QModelIndex wave = model.index(1, 0, model.index(0, 0));
    EXPECT_FALSE(wave.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(wave.data(Qt::FontRole).value<QFont>().pointSizeF(), 12);
    const QModelIndex waveValue = model.index(1, 1, model.index(0, 0));
    EXPECT_EQ(waveValue.data(Qt::FontRole).value<QFont>().pointSizeF(), 11);
    EXPECT_TRUE(waveValue.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
}

TEST(ChannelTextAttributes, MissingFontsFallBackToTheUserFontOfTheSameSize) {
    // There is no fixture here, so the application is created by hand before any font is asked
    // for.
    QtTestApplication();
    // Only the family may be replaced: the requested size and the bold flag have to survive the
    // fallback. Comparing with the application's font keeps the test independent of the fonts
    // installed.
    const QFont font = YKChannelFontNamed("No Such Family Anywhere", 11, false);
    EXPECT_EQ(font.family(), QApplication::font().family());
    EXPECT_EQ(font.pointSizeF(), 11);
    EXPECT_TRUE(YKChannelFontNamed("No Such Family Anywhere", 12, true).bold());
}

TEST_F(ChannelEditorTest, SelectingAChannelConfiguresThePanel) {
    // No row is selected at the start, so there is no channel to copy and none whose kind could
    // change.
    EXPECT_FALSE(controller.copyButton()->isEnabled());
    EXPECT_FALSE(controller.channelTypePU()->isEnabled());

    select("blend");
    auto blend = edited<YKKeyFramedChannel>();
    ASSERT_TRUE(blend);
    EXPECT_EQ(controller.channelView()->primaryChannel(), blend);
    // The pop-up's items stand for fixed kinds: 0 keyframed, 1 algebraic, 3 constant. Item 2
    // matches no kind.
    EXPECT_EQ(controller.channelTypePU()->currentIndex(), 0);
    EXPECT_FALSE(controller.keyframedView()->isHidden());
    EXPECT_TRUE(controller.toolsMatrix()->button(1)->isEnabled());
    EXPECT_TRUE(controller.copyButton()->isEnabled());
    EXPECT_FALSE(controller.pasteButton()->isEnabled()) << "nothing copied yet";

    select("wave");
    EXPECT_EQ(controller.channelTypePU()->currentIndex(), 1);
    EXPECT_FALSE(controller.algebricView()->isHidden());
    EXPECT_TRUE(controller.keyframedView()->isHidden());
    EXPECT_EQ(controller.expressionTF()->text(), "sin(t)");
    EXPECT_FALSE(controller.toolsMatrix()->button(0)->isEnabled()) << "no keys to select";
    EXPECT_TRUE(controller.toolsMatrix()->button(2)->isEnabled());

    select("level");
    EXPECT_EQ(controller.channelTypePU()->currentIndex(), 3);
    EXPECT_EQ(controller.constantValueTF()->text(), "0.5");
    // Typing alone does not write to the channel here; the change action reads the field and
    // stores the number.
    typeOver(*controller.constantValueTF(), "2.25");
    controller.changeConstantValue();
    EXPECT_FLOAT_EQ(edited<YKConstantChannel>()->value(), 2.25f);

    select("shape"); // a group: nothing to edit
    EXPECT_EQ(controller.channelBeingEdited(), nullptr);
    EXPECT_EQ(controller.channelView()->primaryChannel(), nullptr);
    EXPECT_FALSE(controller.copyButton()->isEnabled());
    EXPECT_TRUE(controller.constantView()->isHidden());
}

TEST_F(ChannelEditorTest, KindChangesGoThroughTheOwner) {
    select("level");
    auto level = controller.channelBeingEdited();
    // Item 2 must be dropped before the owner is asked, which the zero count of replacements
    // shows.
    controller.changeChannelType(2); // "no kind": nothing happens, not even a question to the owner
    EXPECT_EQ(controller.channelBeingEdited(), level);
    EXPECT_EQ(element->replacements, 0);

    // An owner that keeps its channels as they are: the pop-up goes back to the kind the channel has, and the
    // user reads why.
    element->refuses = true;
    QString told;
    {
        // The answer must be in place before the call that raises the alert, since that call does
        // not return until the alert is closed. The surrounding block ends the answering before
        // the text is checked.
        const ModalAnswer answering = answerModal<QMessageBox>([&](QMessageBox& alert) {
            told = alert.windowTitle() + ": " + alert.text();
            EXPECT_EQ(controller.channelTypePU()->currentIndex(), 3) << "back on its kind while the alert is up";
            alert.buttons().front()->click();
        });
        controller.changeChannelType(0);
    }
    // Checks just the start of the message, which leaves the rest of its wording free.
    EXPECT_TRUE(told.startsWith(QString::fromUtf8("The kind of this channel cannot change: “level” belongs")))
        << told.toStdString();
    EXPECT_EQ(controller.channelBeingEdited(), level);
    EXPECT_EQ(controller.channelTypePU()->currentIndex(), 3);

    element->refuses = false;
    controller.changeChannelType(0);
    auto keyframed = edited<YKKeyFramedChannel>();
    ASSERT_TRUE(keyframed);
    // The ungrouped channels are "wave" and "level", so index 1 shows that the new channel took
    // the old one's place and was not appended.
    EXPECT_EQ(element->channelArray()->ungroupedChannels()[1], keyframed);
    EXPECT_EQ(controller.channelView()->primaryChannel(), keyframed);
    EXPECT_EQ(controller.channelTypePU()->currentIndex(), 0);
    EXPECT_EQ(controller.outlineModel()->indexOfChannel(keyframed.get()).row(), 2) << "the outline shows it";

    // A channel nobody owns cannot be replaced either, and that is said too.
    keyframed->setOwner(nullptr);
    {
        const ModalAnswer answering =
            answerModal<QMessageBox>([&](QMessageBox& alert) { alert.buttons().front()->click(); });
        controller.changeChannelType(1);
    }
    // The alert alone is not enough: the panel must still be editing the channel it had.
    EXPECT_EQ(controller.channelBeingEdited(), keyframed);
}

// Runs each kind of edit through the same cycle of change, undo, redo and undo, comparing both the
// channel data and the control that displays the setting. A new undoable edit is covered by adding
// a row to the table.
TEST_F(ChannelEditorTest, EachChangeFromThePanelIsOneNamedUndoStepAndThePanelFollowsUndoAndRedo) {
    // Looks the channel up at each call instead of keeping a pointer, because a paste or a change
    // of kind can put another object in that place. The result is null while the place holds
    // another kind.
    auto blendOf = [this] {
        return std::dynamic_pointer_cast<YKKeyFramedChannel>(
            element->channelArray()->channelGroupAtIndex(0)->channels()[0]);
    };
    auto dragSlider = [](QSlider* slider) {
        // While the slider is held down, its moves belong to one drag. The three positions 20, 40
        // and 60 must therefore end up as one undo step, which takes the slider from 60 straight
        // back to where it was.
        slider->setSliderDown(true); // what a press on the knob does
        for (int value : {20, 40, 60})
            slider->setSliderPosition(value);
        slider->setSliderDown(false);
    };
    struct Case {
        // Serves as the trace label and also as the expected undo action name, so it has to match
        // the controller's wording exactly.
        const char* name;
        const char* row;
        std::function<void()> setUp; // makes no undo step of its own
        std::function<void()> change;
        // Returned as text so that pop-ups, sliders and fields can be compared in the same way.
        std::function<QString()> panel; // the control that shows the setting
    };
    const Case cases[] = {
        {"Interpolation", "blend", [] {}, [&] { controller.changeInterpolation(1); },
         [&] { return QString::number(controller.interpModePU()->currentIndex()); }},
        {"Repeat", "blend", [] {}, [&] { controller.changeRepeat(2); },
         [&] { return QString::number(controller.repeatPU()->currentIndex()); }},
        {"Constant Value", "level", [] {},
         [&] {
             typeOver(*controller.constantValueTF(), "2.25");
             controller.changeConstantValue();
         },
         [&] { return controller.constantValueTF()->text(); }},
        {"Expression", "wave", [] {},
         [&] {
             typeOver(*controller.expressionTF(), "2*t");
             controller.changeAlgebricExpression();
         },
         [&] { return controller.expressionTF()->text(); }},
        {"Channel Type", "level", [] {}, [&] { controller.changeChannelType(0); },
         [&] { return QString::number(controller.channelTypePU()->currentIndex()); }},
        {"Paste Channel", "blend",
         [&] {
             // The copied channel is algebraic and the target keyframed, so the paste shows in the
             // kind pop-up as a move from 0 to 1.
             select("wave");
             controller.copyChannel();
             select("blend");
         },
         [&] { controller.pasteChannel(); },
         [&] { return QString::number(controller.channelTypePU()->currentIndex()); }},
        {"Tension", "blend", [&] { clickKey(1, 1); }, [&] { dragSlider(controller.tensionSlider()); },
         [&] { return QString::number(controller.tensionSlider()->value()); }},
        {"Reset Parameters", "blend",
         [&] {
             clickKey(1, 1);
             // Resetting a key whose parameters are zero already would change nothing and stop the
             // test at its check that the change took. The key therefore gets 0.5 for each
             // parameter first.
             _TDHermiteParam shaped;
             shaped.tension = shaped.continuity = shaped.bias = 0.5f;
             blendOf()->modifyHermiteParam(&shaped, *at(1));
         },
         [&] { controller.resetHermButton()->click(); },
         [&] { return QString::number(controller.biasSlider()->value()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select(c.row);
        c.setUp();
        // Cleared after setUp, so that whatever the preparation registered is not mistaken for
        // part of the change.
        element->undo.removeAllActions();
        const std::string before = describe(*element->channelArray());
        const QString panelBefore = c.panel();

        c.change();
        const std::string after = describe(*element->channelArray());
        const QString panelAfter = c.panel();
        // Without this, an action that did nothing would pass the undo comparison below, as before
        // and after would be equal anyway.
        ASSERT_NE(after, before) << "the change took";
        EXPECT_EQ(element->undo.undoActionName(), c.name);

        // One undo brings everything back, and nothing is left to undo: the change was exactly one step.
        element->undo.undo();
        EXPECT_EQ(describe(*element->channelArray()), before);
        EXPECT_FALSE(element->undo.canUndo());
        EXPECT_EQ(c.panel(), panelBefore) << "the panel shows what the undo put back";
        // Undoing a paste or a change of kind puts the former channel object back. The panel has
        // to switch to that object too, or further edits would go to a channel that is no longer
        // in the element.
        const auto channels = element->channelArray()->channels();
        EXPECT_NE(std::find(channels.begin(), channels.end(), controller.channelBeingEdited()), channels.end())
            << "the panel edits the channel the element holds";

        element->undo.redo();
        EXPECT_EQ(describe(*element->channelArray()), after);
        EXPECT_EQ(c.panel(), panelAfter);
        // The redo must use up the redo stack, and an empty name is how that shows.
        EXPECT_EQ(element->undo.redoActionName(), "");
        element->undo.undo();
        // Asserted rather than expected, because the next case starts from this state.
        ASSERT_EQ(describe(*element->channelArray()), before);
    }
}

// Runs edits that must have no effect and compares each result with one description taken at the
// start; no case may leave a trace for the next.
TEST_F(ChannelEditorTest, AChangeToWhatTheChannelAlreadyHoldsMakesNoUndoStepAndLosesNothing) {
    // Types a text that must be refused and checks that the alert quotes it. The inner block keeps
    // the answering alive during the change action and ends it before the text is examined.
    const auto typeConstantAndReadTheAlert = [&](const char* typed) {
        QString told;
        {
            const ModalAnswer answering = answerModal<QMessageBox>([&](QMessageBox& alert) {
                told = alert.text();
                alert.buttons().front()->click();
            });
            typeOver(*controller.constantValueTF(), typed);
            controller.changeConstantValue();
        }
        EXPECT_TRUE(told.startsWith(QString::fromUtf8("“") + typed + QString::fromUtf8("” is not a number")))
            << told.toStdString();
    };
    struct Case {
        const char* name;
        const char* row;
        std::function<void()> change;
    };
    // The refused texts differ in their reason: 1e60 is well formed but beyond the largest float
    // of about 3.4e38, "nan" names no number, and "1,000.5" must not be read as 1 or as 1000.5.
    const Case cases[] = {
        {"same interpolation", "blend", [&] { controller.changeInterpolation(0); }},
        {"same repeat", "blend", [&] { controller.changeRepeat(0); }},
        {"same constant", "level",
         [&] {
             typeOver(*controller.constantValueTF(), "0.5");
             controller.changeConstantValue();
         }},
        // Text that is no number is not read as 0, and the user reads why.
        {"constant that is no number", "level",
         [&] {
             typeConstantAndReadTheAlert("abc");
             EXPECT_EQ(controller.constantValueTF()->text(), "0.5") << "the field shows the value in force";
         }},
        {"empty constant", "level",
         [&] {
             // No answer is prepared here, because clearing the field is supposed to pass without
             // an alert.
             typeOver(*controller.constantValueTF(), "");
             controller.changeConstantValue();
         }},
        {"constant out of range", "level", [&] { typeConstantAndReadTheAlert("1e60"); }},
        {"constant not a number", "level", [&] { typeConstantAndReadTheAlert("nan"); }},
        {"constant with a group separator", "level", [&] { typeConstantAndReadTheAlert("1,000.5"); }},
        {"same expression written otherwise", "wave",
         [&] {
             // Differs from "sin(t)" in its spaces only, so comparing the typed text character by
             // character would wrongly count it as a change.
             typeOver(*controller.expressionTF(), " sin( t ) ");
             controller.changeAlgebricExpression();
         }},
        // Choosing the kind the channel has would have put an empty channel of that kind in its place.
        {"same kind, keyframed", "blend", [&] { controller.changeChannelType(0); }},
        {"same kind, constant", "level", [&] { controller.changeChannelType(3); }},
        // A rejected expression leaves the expression in force.
        {"bad expression", "wave",
         [&] {
             // The alert has to be answered even though its text does not matter here, or the
             // change action would not return.
             const ModalAnswer answering =
                 answerModal<QMessageBox>([](QMessageBox& alert) { alert.buttons().front()->click(); });
             typeOver(*controller.expressionTF(), "sin(t");
             controller.changeAlgebricExpression();
         }},
    };
    const std::string initial = describe(*element->channelArray());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select(c.row);
        const auto edited = controller.channelBeingEdited();
        c.change();
        EXPECT_EQ(describe(*element->channelArray()), initial);
        EXPECT_FALSE(element->undo.canUndo());
        // The same object is required, not just an equal one: a replacement with the same contents
        // would give the same description.
        EXPECT_EQ(controller.channelBeingEdited().get(), edited.get());
    }
    // Covers the two cases that choose the present kind: they must stop before they reach the
    // owner.
    EXPECT_EQ(element->replacements, 0);
}

TEST_F(ChannelEditorTest, HermiteControlsFollowModeAndSelection) {
    select("blend");
    auto blend = edited<YKKeyFramedChannel>();
    EXPECT_FALSE(controller.tensionSlider()->isEnabled()) << "no key selected";
    clickKey(1, 1);
    ASSERT_EQ(controller.channelView()->selectedKeys().size(), 1u);
    EXPECT_TRUE(controller.tensionSlider()->isEnabled());
    EXPECT_TRUE(controller.resetHermButton()->isEnabled());

    // The sliders work in hundredths: 50 stands for 0.5, and -25 for -0.25.
    controller.tensionSlider()->setValue(50);
    controller.biasSlider()->setValue(-25);
    EXPECT_FLOAT_EQ(blend->hermiteValueForKeyframe(*at(1))->tension, 0.5f);
    EXPECT_FLOAT_EQ(blend->hermiteValueForKeyframe(*at(1))->bias, -0.25f);
    EXPECT_FLOAT_EQ(blend->hermiteValueForKeyframe(*at(0))->tension, 0) << "only selected keys";

    // Reset zeroes all three parameters of every selected key.
    clickKey(2, 0, Qt::ShiftModifier);
    // The click with Shift added the key at 2 s to the one selected before, so this slider and the
    // reset act on two keys.
    controller.continuitySlider()->setValue(100);
    EXPECT_FLOAT_EQ(blend->hermiteValueForKeyframe(*at(2))->continuity, 1);
    controller.resetHermButton()->click();
    // hermiteData() gives the default parameters, so one comparison covers tension, continuity and
    // bias together.
    for (float t : {1.0f, 2.0f})
        EXPECT_EQ(*blend->hermiteValueForKeyframe(*at(t)), YKKeyFramedChannel::hermiteData()) << t;
    EXPECT_EQ(controller.tensionSlider()->value(), 0);

    // Linear and step channels have no such parameters.
    for (int item : {1, 2}) {
        // QComboBox does not emit activated() when its index is set from code, so the action is
        // called as well, as a user's choice would do.
        controller.interpModePU()->setCurrentIndex(item);
        controller.changeInterpolation(item);
        EXPECT_FALSE(controller.tensionSlider()->isEnabled()) << item;
    }
    // The loop ended on item 2, the step mode; item 0 below is the Hermite mode.
    EXPECT_EQ(blend->keyFrameChannelMode(), YKKeyFrameModeStep);
    controller.changeInterpolation(0);
    EXPECT_EQ(blend->keyFrameChannelMode(), YKKeyFrameModeHermite);
    controller.changeRepeat(2);
    EXPECT_EQ(blend->repeatMode(), YKRepeatPingPong);
    EXPECT_EQ(controller.repeatPU()->currentIndex(), 2);
}

// Unlike the constant field, which goes back to the value in force, the expression field keeps the
// rejected text so that the user can correct it.
TEST_F(ChannelEditorTest, ABadExpressionAlertsOnceOverThePanelAndKeepsTheText) {
    select("wave");
    QString title, text;
    {
        const ModalAnswer answering = answerModal<QMessageBox>([&](QMessageBox& alert) {
            title = alert.windowTitle();
            text = alert.text();
            EXPECT_EQ(alert.parentWidget(), controller.channelEditorPanel()) << "over its window";
            ASSERT_EQ(alert.buttons().size(), 1);
            EXPECT_EQ(alert.buttons().front()->text(), "OK");
            EXPECT_EQ(alert.defaultButton(), alert.buttons().front());
            alert.buttons().front()->click();
        });
        typeOver(*controller.expressionTF(), "sin(t");
        controller.changeAlgebricExpression();
    }
    EXPECT_EQ(title, "The expression could not be read");
    EXPECT_TRUE(text.startsWith(QString::fromUtf8("“sin(t” is not an expression of t"))) << text.toStdString();
    EXPECT_EQ(controller.expressionTF()->text(), "sin(t");
    // Leaving the field again (for the alert, for another window) does not tell the same thing twice.
    {
        // Counts instead of expecting an alert, since none is due for text that was refused
        // already; if one does come up, it is closed and the check fails without hanging.
        AlertCounter alerts;
        controller.changeAlgebricExpression();
        EXPECT_EQ(alerts.count, 0);
    }

    typeOver(*controller.expressionTF(), " 2 * t ");
    controller.changeAlgebricExpression();
    const auto wave = edited<YKAlgebricChannel>();
    // Once accepted, the field shows the expression as the channel holds it, which need not have
    // the spacing that was typed.
    EXPECT_EQ(controller.expressionTF()->text(), QString::fromStdString(*wave->expression()));
    EXPECT_FLOAT_EQ(wave->valueForTime(*at(2)), 4);
}

TEST_F(ChannelEditorTest, KeysOpenedInThePanelTakeAValueOrAnExpressionOfTheirTimeAsOneNamedStep) {
    // Taken from the element without selecting its row, so that editKeys() has to bring the
    // channel into the panel by itself.
    auto blend = std::dynamic_pointer_cast<YKKeyFramedChannel>(
        element->channelArray()->channelGroupAtIndex(0)->channels()[0]);
    // Tension 0.5 differs from the default, so the cases below would notice if writing a value
    // reset the key's other parameters.
    const _TDHermiteParam tense{0.5f, 0, 0};
    blend->modifyHermiteParam(&tense, *at(1));
    element->undo.removeAllActions();
    // What a double click on the key at 1 s in another curve view asks for.
    controller.editKeys(blend, {at(1)});
    EXPECT_EQ(controller.channelBeingEdited(), blend) << "the outline chose its channel";
    ASSERT_EQ(controller.channelView()->selectedKeys().size(), 1u);
    EXPECT_FLOAT_EQ(controller.channelView()->selectedKeys().front()->seconds(), 1);
    QLineEdit* field = controller.keyValueTF();
    ASSERT_TRUE(field->isVisible() && field->isEnabled());
    EXPECT_EQ(field->text(), "1");

    struct Case {
        const char* typed;
        float value; ///< the key's value after it
    };
    // The key lies at 1 s, so the second text gives 1 / 4 + 2 = 2.25. Plain numbers, with or
    // without an exponent, go through the same field.
    const Case cases[] = {{"0.25", 0.25f}, {" t / 4 + 2 ", 2.25f}, {"-3e-1", -0.3f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string before = describe(*element->channelArray());
        typeOver(*field, c.typed);
        controller.changeKeyValue();
        EXPECT_FLOAT_EQ(blend->valueForKeyframe(*at(1)), c.value);
        EXPECT_FLOAT_EQ(blend->hermiteValueForKeyframe(*at(1))->tension, 0.5f) << "its tension kept";
        EXPECT_EQ(element->undo.undoActionName(), "Key Value");
        element->undo.undo();
        EXPECT_EQ(describe(*element->channelArray()), before) << "one step";
        // Redoing leaves the new value in place, so each case starts from the last one's result.
        // After the loop the key holds -0.3, which the next check depends on.
        element->undo.redo();
    }
    // Typing what the key holds already is no step.
    element->undo.removeAllActions();
    typeOver(*field, "-0.3");
    controller.changeKeyValue();
    EXPECT_FALSE(element->undo.canUndo());

    // Two keys take the expression each at its own time.
    controller.editKeys(blend, {at(0), at(2)});
    // The keys at 0 s and 2 s get 0 * 0 = 0 and 2 * 2 = 4.
    typeOver(*field, "t * t");
    controller.changeKeyValue();
    EXPECT_FLOAT_EQ(blend->valueForKeyframe(*at(0)), 0);
    EXPECT_FLOAT_EQ(blend->valueForKeyframe(*at(2)), 4);
    // This also leaves both selected keys at 0, which is why the field is expected to show "0"
    // after the refusals below.
    element->undo.undo();
    EXPECT_FLOAT_EQ(blend->valueForKeyframe(*at(2)), 0) << "both in one step";

    // Neither a number nor an expression: the alert, and the keys as they were.
    const std::string before = describe(*element->channelArray());
    for (const char* typed : {"t +", "(t"}) {
        SCOPED_TRACE(typed);
        QString told;
        {
            const ModalAnswer answering = answerModal<QMessageBox>([&](QMessageBox& alert) {
                told = alert.windowTitle() + ": " + alert.text();
                alert.buttons().front()->click();
            });
            typeOver(*field, typed);
            controller.changeKeyValue();
        }
        EXPECT_TRUE(told.startsWith("The value could not be read: " + QString::fromUtf8("“") + typed))
            << told.toStdString();
        EXPECT_EQ(describe(*element->channelArray()), before);
        EXPECT_EQ(field->text(), "0") << "the field shows the keys' value again";
    }
    // An emptied field writes nothing and tells nothing.
    typeOver(*field, "");
    controller.changeKeyValue();
    EXPECT_EQ(describe(*element->channelArray()), before);
    EXPECT_EQ(field->text(), "0");
}

// A field can commit when it loses the focus, on Return and when its panel closes. None of these
// may write while the text is untouched, because what a field shows is not always what the channel
// holds.
TEST_F(ChannelEditorTest, AFieldEnteredAndLeftOrClosedWithoutTypingWritesNothing) {
    auto blend = std::dynamic_pointer_cast<YKKeyFramedChannel>(
        element->channelArray()->channelGroupAtIndex(0)->channels()[0]);
    // A constant whose value shows rounded in its field.
    const auto level = element->channelArray()->ungroupedChannels()[1];
    // The field shows six significant digits, 0.123457. Reading that text back would store a
    // slightly different number although the user typed nothing.
    level->setValue(0.123456789f, YKTime());
    element->undo.removeAllActions();
    struct Case {
        const char* name;
        // Selects what the field stands for and returns the field, whose expected text and
        // placeholder follow in the case.
        std::function<QLineEdit*()> open; // shows the field's channel in the panel
        QString shown, placeholder;
    };
    const Case cases[] = {
        {"keys of different values",
         [&] {
             // These keys hold 0 and 1. With no common value the field stays empty, and that
             // emptiness must not be written to the keys.
             controller.editKeys(blend, {at(0), at(1)});
             return controller.keyValueTF();
         },
         "", "Different values"},
        {"one key",
         [&] {
             controller.editKeys(blend, {at(1)});
             return controller.keyValueTF();
         },
         "1", ""},
        {"a constant shown rounded",
         [&] {
             select("level");
             return controller.constantValueTF();
         },
         "0.123457", ""},
        {"an expression",
         [&] {
             select("wave");
             return controller.expressionTF();
         },
         "sin(t)", ""},
    };
    const std::string initial = describe(*element->channelArray());
    QWidget& panel = *controller.channelEditorPanel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case closes the panel at its end, so it is opened again here.
        controller.showChannelEditor();
        // A widget has the keyboard focus only while its window is active; without this wait the
        // focus checks below could fail on a slow window system.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
        QLineEdit* field = c.open();
        EXPECT_EQ(field->text(), c.shown);
        EXPECT_EQ(field->placeholderText(), c.placeholder);
        // In and out of the field, Return in it, and the panel closed with the focus in it.
        field->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
        controller.elementOV()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !field->hasFocus(); }));
        // The focus goes back in for the remaining two ways out: Return, and closing the panel
        // while the field still has it.
        field->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
        QTest::keyClick(field, Qt::Key_Return);
        panel.close();
        EXPECT_EQ(describe(*element->channelArray()), initial);
        EXPECT_FALSE(element->undo.canUndo());
        EXPECT_EQ(field->text(), c.shown);
    }
}

TEST_F(ChannelEditorTest, CopyThenPasteReplacesTheChannelWithAnEqualCopy) {
    select("blend");
    auto blend = edited<YKKeyFramedChannel>();
    controller.copyChannel();
    EXPECT_TRUE(controller.pasteButton()->isEnabled());
    // Changes the original after copying. The pasted key at 1 s must hold 1 and not 5, which shows
    // that the copy does not follow its source.
    blend->setValueForKeyframe(5, *at(1)); // changed after the copy
    controller.pasteChannel();
    auto pasted = edited<YKKeyFramedChannel>();
    ASSERT_TRUE(pasted);
    EXPECT_NE(pasted, blend);
    // The new object takes the old one's place inside the group.
    EXPECT_EQ(element->channelArray()->channelGroupAtIndex(0)->channels()[0], pasted);
    EXPECT_EQ(pasted->keyframeCount(), 3u);
    EXPECT_FLOAT_EQ(pasted->valueForKeyframe(*at(1)), 1);
    EXPECT_EQ(pasted->name(), "blend");

    // An owner that keeps its channels where they are keeps the edited one, which takes the copy's keys.
    element->refuses = true;
    // One key is changed and another removed, so the paste has to restore both a value and a
    // missing key in the channel itself.
    pasted->setValueForKeyframe(7, *at(1));
    pasted->removeValueForKeyframe(*at(2));
    element->undo.removeAllActions();
    controller.pasteChannel();
    EXPECT_EQ(controller.channelBeingEdited(), pasted);
    EXPECT_EQ(pasted->keyframeCount(), 3u);
    EXPECT_FLOAT_EQ(pasted->valueForKeyframe(*at(1)), 1);
    EXPECT_EQ(element->undo.undoActionName(), "Paste Channel");
    // Although the paste touched several keys, one undo returns to the two keys left before it.
    element->undo.undo();
    EXPECT_EQ(pasted->keyframeCount(), 2u);
    EXPECT_FALSE(element->undo.canUndo()) << "one step";
}

TEST_F(ChannelEditorTest, TheColourColumnTogglesASecondaryCurve) {
    select("wave");
    auto wave = controller.channelBeingEdited();
    YKChannelOutlineModel& model = *controller.outlineModel();
    // A plain QModelIndex is kept across both toggles, which works only as long as toggling
    // neither resets the model nor moves its rows.
    const QModelIndex colour = model.index(1, model.columnNamed("view"));
    EXPECT_FALSE(colour.data(YKChannelOutlineModel::ColorRole).isValid());
    controller.toggleShowSecondaryChannel();
    EXPECT_TRUE(controller.channelView()->isSecondaryChannel(wave.get()));
    EXPECT_TRUE(colour.data(YKChannelOutlineModel::ColorRole).value<QColor>().isValid());
    // The column and the curve view must agree on the colour, as the swatch is how the user tells
    // which curve belongs to which row.
    EXPECT_EQ(controller.colorForChannel(*wave), colour.data(YKChannelOutlineModel::ColorRole).value<QColor>());
    controller.toggleShowSecondaryChannel();
    EXPECT_FALSE(controller.channelView()->isSecondaryChannel(wave.get()));
    // The 10 by 10 swatch is centred in the cell: (20 - 10) / 2 = 5 from the left and (16 - 10) /
    // 2 = 3 from the top.
    EXPECT_EQ(YKChannelColorCell::swatchRect(QRectF(0, 0, 20, 16)), QRectF(5, 3, 10, 10));
}

TEST_F(ChannelEditorTest, ThePanelShowsAndItsToolsDriveTheView) {
    controller.showChannelEditor();
    EXPECT_TRUE(controller.channelEditorPanel()->isVisible());
    select("blend");
    // The id of a button in the tools matrix is also the view's editing mode, so button 2 must
    // give mode 2.
    controller.toolsMatrix()->button(2)->click();
    EXPECT_EQ(controller.channelView()->editingMode(), 2);
    EXPECT_EQ(controller.channelView()->cursor().hotSpot(), QPoint(8, 8));
    controller.gridSlider()->setValue(50);
    EXPECT_EQ(controller.channelView()->xGridWanted(), 21u);
}

// ---- the embedded list ----

TEST(EmbeddedChannelController, EditsValuesAtItsTime) {
    QtTestApplication();
    auto element = sampleElement("morph");
    YKEmbeddedChannelController controller;
    EXPECT_TRUE(controller.elements().empty());
    QWidget* container = controller.channelOutlineView();
    ASSERT_NE(container, nullptr);
    controller.setElements({element});
    controller.expandOutlineView();
    YKChannelOutlineModel& model = *controller.outlineModel();
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(rowNames(model), (std::vector<std::string>{"shape", "wave", "level"}));
    EXPECT_TRUE(controller.channelOV()->isExpanded(model.index(0, 0)));

    // Only a channel's value can be edited; the edit lands at the controller's time.
    const QModelIndex blendValue = model.index(0, 1, model.index(0, 0));
    EXPECT_TRUE(model.flags(blendValue) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable) << "a group";
    EXPECT_FALSE(model.flags(model.index(0, 0, model.index(0, 0))) & Qt::ItemIsEditable) << "a name";
    // The channel has keys at 0, 1 and 2 s and none at 1.5 s, so the first edit must create a key
    // there.
    controller.setCurrentTime(1.5f);
    EXPECT_TRUE(model.setData(blendValue, 7.0, Qt::EditRole));
    auto blend = std::dynamic_pointer_cast<YKKeyFramedChannel>(model.channelAt(blendValue));
    EXPECT_TRUE(blend->isKeyframe(*at(1.5f)));
    EXPECT_FLOAT_EQ(blend->valueForKeyframe(*at(1.5f)), 7);
    // The flag must not stay set once the edit is over.
    EXPECT_FALSE(controller.ignoresChannelChanged());
    // Typed values are read as in every number field, and what is not a number is said over the outline.
    EXPECT_TRUE(model.setData(blendValue, QStringLiteral("7.5"), Qt::EditRole));
    EXPECT_FLOAT_EQ(blend->valueForKeyframe(*at(1.5f)), 7.5f);
    // Takes back the 7.5 only. The key stays at 7, the value expected again after the refusals.
    element->undo.undo();
    for (const char* typed : {"seven", "nan", "1,000"}) {
        SCOPED_TRACE(typed);
        EXPECT_FALSE(model.setData(blendValue, QString::fromLatin1(typed), Qt::EditRole));
        // setData() returns while the message is still up, so it is found as a child of the
        // container by its object name and needs no answer prepared beforehand.
        auto* refusal = container->findChild<QMessageBox*>("numberRefusal");
        ASSERT_NE(refusal, nullptr);
        EXPECT_TRUE(refusal->text().startsWith(QString::fromUtf8("“") + typed + QString::fromUtf8("” is not a number")))
            << refusal->text().toStdString();
        refusal->buttons().front()->click();
        // Waits until the box is really gone; otherwise the next round could find this one and
        // read the wrong text.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !container->findChild<QMessageBox*>("numberRefusal"); }));
    }
    EXPECT_FLOAT_EQ(blend->valueForKeyframe(*at(1.5f)), 7);
    // The refusals registered no step, so this undo reaches the first edit and removes the key it
    // created.
    element->undo.undo();
    EXPECT_FALSE(blend->isKeyframe(*at(1.5f)));

    // A constant's edit is one undo step too, though its setter registers no inverse of its own.
    const QModelIndex levelValue = model.index(2, 1);
    const auto level = model.channelAt(levelValue);
    ASSERT_TRUE(std::dynamic_pointer_cast<YKConstantChannel>(level));
    EXPECT_TRUE(model.setData(levelValue, 3.0, Qt::EditRole));
    EXPECT_FLOAT_EQ(level->value(), 3);
    element->undo.undo();
    EXPECT_FLOAT_EQ(level->value(), 0.5f);
    // The stack is empty after one undo, since the earlier edits of "blend" were undone already.
    EXPECT_FALSE(element->undo.canUndo());
    element->undo.redo();
    EXPECT_FLOAT_EQ(level->value(), 3);

    // Element rows are tinted, the others not.
    controller.setElements({element, sampleElement("second")});
    // With two elements the top-level rows are the elements themselves; row 0 of the first one is
    // its group "shape", which keeps the default background.
    EXPECT_EQ(model.index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor::fromRgbF(0.8f, 0.8f, 0.9f));
    EXPECT_FALSE(model.index(0, 0, model.index(0, 0)).data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(model.index(0, 1).data().isValid()) << "no value for an element";
}

} // namespace
