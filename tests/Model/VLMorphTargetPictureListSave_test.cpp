// Adding, removing and moving pictures of a target with curves: each is one step whose undo gives back the saved
// package byte for byte (every curve's on/off and reference state and every point's track of each picture's stack
// included) and whose redo gives back the package after it; the transitions of the pictures that stay keep their
// places on the time line, holds included; many pictures added one after another each get a share of the time.
#include "ModelTestSupport.h"

#include "FileBytes.h"
#include "NSBitmapImageRep.h"
#include "TestFolder.h"
#include "VLCurve.h"
#include "VLDocumentPackageWriter.h"
#include "VLMorphTransition.h"
#include "VLSmartPoint.h"
#include "VLStack.h"
#include "VLUndoGroup.h"
#include "YKTime.h"
#include "YKTimebase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// A flat picture of 32 x 24 whose red channel tells it apart.
std::shared_ptr<PMTexture> picture(uint8_t red) {
    auto rep = NSBitmapImageRep::alphaFirstBitmap(32, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) {
            uint8_t* p = rep->bitmapData() + static_cast<std::size_t>(y) * rep->bytesPerRow() + 4 * x;
            p[0] = 255, p[1] = red, p[2] = static_cast<uint8_t>(x), p[3] = static_cast<uint8_t>(y);
        }
    return std::make_shared<PMTexture>(rep);
}

_YKTimeValue frames(int64_t count) {
    return YKTimeValueMake(24000, count * 1000);
}

double inFrames(_YKTimeValue time) {
    return YKTimeValueGetSeconds(time) * 24;
}

/// Every transition's start and end in frames of the 24 per second render timebase, in order.
std::vector<std::pair<double, double>> morphFrames(const VLMorphTarget& target) {
    std::vector<std::pair<double, double>> list;
    for (const auto& transition : target.morphTransitions())
        list.emplace_back(inFrames(transition->startTime()), inFrames(transition->endTime()));
    return list;
}

/// Four pictures A to D (5 s, 120 frames, transitions 0-40, 40-80, 80-120) with two curves: one switched off on
/// picture C, a reference on B and on the warp, its points placed apart on every stack and keyed at two times of
/// the warp; the other with references on A and D. The user dragged the end of A -> B to frame 21, so that B holds
/// from there to frame 40.
struct FourPicturesWithCurves : ModelFixture {
    FourPicturesWithCurves() : ModelFixture(0) {
        for (uint8_t red : {10, 60, 110, 160})
            target->addTexture(picture(red));
        EXPECT_EQ(morphFrames(*target), (std::vector<std::pair<double, double>>{{0, 40}, {40, 80}, {80, 120}}));
        for (int c = 0; c < 2; ++c) {
            auto curve = std::make_shared<VLCurve>();
            target->mutableCurves().push_back(curve);
            curve->setMorphTarget(target);
            for (int p = 0; p < 3; ++p) {
                const float at[2] = {0.2f + 0.25f * static_cast<float>(p), 0.3f + 0.1f * static_cast<float>(c)};
                curve->addPointWithCoords(at);
            }
            for (uint64_t s = 0; s < target->stackCount(); ++s)
                for (std::size_t p = 0; p < curve->points().size(); ++p) {
                    const float moved[2] = {0.1f * static_cast<float>(s + 1) + 0.01f * static_cast<float>(p),
                                            0.05f * static_cast<float>(c + 1)};
                    curve->points()[p]->setCoords(moved, static_cast<int64_t>(s));
                }
        }
        const auto& first = target->curves()[0];
        const float warped[2] = {0.7f, 0.8f};
        first->points()[1]->setCoords(warped, 4, seconds(1));
        first->points()[2]->setCoords(warped, 4, seconds(3));
        first->setActiveState(false, 2, YKTimeValueZero, YKTimeValueZero);
        first->setReferenceAtTime(true, YKTimeValueZero, 1);
        first->setReferenceAtTime(true, seconds(1), 4);
        target->curves()[1]->setReferenceAtTime(true, YKTimeValueZero, 0);
        target->curves()[1]->setReferenceAtTime(true, YKTimeValueZero, 3);
        target->morphTransitions()[0]->setEndTime(frames(21));
        undo()->removeAllActions();
    }

    /// The files of the package the real writer saves of the document, by name.
    std::map<std::string, std::vector<uint8_t>> saved() {
        const fs::path package = folder.path() / "Pictures.morph";
        fs::remove_all(package);
        VLDocumentPackageWriteOptions options;
        options.writesPreviews = false;
        // Saved afresh each time: every picture encoded, none carried from a package before.
        options.carriesUnchangedPictures = false;
        std::string error;
        EXPECT_TRUE(VLWriteDocumentPackage(document, package, options, &error)) << error;
        std::map<std::string, std::vector<uint8_t>> files;
        for (const auto& entry : fs::recursive_directory_iterator(package))
            if (entry.is_regular_file())
                files[fs::relative(entry.path(), package).string()] = FileBytes(entry.path());
        return files;
    }

    /// Whether the first curve is on, for each stack.
    std::vector<bool> firstCurveActivity() const {
        std::vector<bool> on;
        const auto& curve = target->curves()[0];
        for (uint64_t s = 0; s < curve->stackActiveStates().size(); ++s)
            on.push_back(curve->isActiveAtTime(YKTimeValueZero, static_cast<int64_t>(s)));
        return on;
    }

    void expectEveryStateOnEveryStack() const {
        for (const auto& curve : target->curves()) {
            EXPECT_EQ(curve->stackActiveStates().size(), target->stackCount());
            EXPECT_EQ(curve->stackReferenceStates().size(), target->stackCount());
            for (const auto& point : curve->points())
                EXPECT_EQ(point->stackCount(), target->stackCount());
        }
    }

    TestFolder folder{"velora-picture-list"};
};

struct PictureListEdit {
    const char* name;
    std::function<void(VLMorphTarget&)> apply;
    /// Whether the first curve is on, stack by stack (pictures, then the warp), after the edit.
    std::vector<bool> activity;
};

TEST(PictureListSave, UndoAndRedoOfAddingRemovingAndMovingPicturesGiveBackTheSavedPackage) {
    const PictureListEdit edits[] = {
        {"remove B", [](VLMorphTarget& t) { t.removeObjectFromTexturesAtIndex(1); }, {true, false, true, true}},
        {"remove A", [](VLMorphTarget& t) { t.removeObjectFromTexturesAtIndex(0); }, {true, false, true, true}},
        {"remove C, which the curve is off on",
         [](VLMorphTarget& t) { t.removeObjectFromTexturesAtIndex(2); },
         {true, true, true, true}},
        {"remove D", [](VLMorphTarget& t) { t.removeLastTexture(); }, {true, true, false, true}},
        {"add at the end", [](VLMorphTarget& t) { t.addTexture(picture(200)); }, {true, true, false, true, true, true}},
        {"insert before B",
         [](VLMorphTarget& t) { t.insertObjectInTexturesAtIndex(picture(200), 1); },
         {true, true, true, false, true, true}},
        {"move C to the front",
         [](VLMorphTarget& t) { t.moveTextureAndStackFrom(2, 0); },
         {false, true, true, true, true}},
        {"move A to the end", [](VLMorphTarget& t) { t.moveTextureAndStackFrom(0, 4); }, {true, false, true, true, true}},
        {"move C after D", [](VLMorphTarget& t) { t.moveTextureAndStackFrom(2, 4); }, {true, true, true, false, true}},
        {"reverse", [](VLMorphTarget& t) { t.reverseTexturesAndStacks(); }, {true, false, true, true, true}},
        {"remove every picture", [](VLMorphTarget& t) { t.removeAllTextures(); }, {true, true}},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.name);
        FourPicturesWithCurves f;
        const auto before = f.saved();
        ASSERT_FALSE(before.empty());
        {
            VLUndoGroup step(f.undo());
            edit.apply(*f.target);
        }
        f.expectEveryStateOnEveryStack();
        EXPECT_EQ(f.firstCurveActivity(), edit.activity) << "the curve stays off on picture C, wherever it goes";
        const auto after = f.saved();
        ASSERT_NE(after, before) << "the edit changed nothing";

        f.undo()->undo();
        f.expectEveryStateOnEveryStack();
        EXPECT_EQ(f.firstCurveActivity(), (std::vector<bool>{true, true, false, true, true}));
        EXPECT_TRUE(f.saved() == before) << "undo gives back every byte";
        f.undo()->redo();
        f.expectEveryStateOnEveryStack();
        EXPECT_TRUE(f.saved() == after) << "redo gives back every byte";
        f.undo()->undo();
        EXPECT_TRUE(f.saved() == before) << "and undo again";
        EXPECT_FALSE(f.undo()->canUndo()) << "one step";
    }
}

TEST(PictureListSave, TwoStepsUndoneAndRedoneInTurnGiveBackEachSavedPackage) {
    // A removal after an addition (and a move between): each undo steps back over exactly one of them.
    FourPicturesWithCurves f;
    std::vector<std::map<std::string, std::vector<uint8_t>>> packages{f.saved()};
    const std::function<void()> steps[] = {
        [&] { f.target->addTexture(picture(200)); },
        [&] { f.target->moveTextureAndStackFrom(4, 1); },
        [&] { f.target->removeObjectFromTexturesAtIndex(3); },
        [&] { f.target->removeObjectFromTexturesAtIndex(0); },
    };
    for (const auto& step : steps) {
        {
            VLUndoGroup group(f.undo());
            step();
        }
        packages.push_back(f.saved());
    }
    for (std::size_t k = packages.size() - 1; k > 0; --k) {
        f.undo()->undo();
        f.expectEveryStateOnEveryStack();
        EXPECT_TRUE(f.saved() == packages[k - 1]) << "after undoing step " << k;
    }
    for (std::size_t k = 1; k < packages.size(); ++k) {
        f.undo()->redo();
        EXPECT_TRUE(f.saved() == packages[k]) << "after redoing step " << k;
    }
}

TEST(PictureListSave, PicturesThatStayKeepTheirTransitionsAndHolds) {
    // A -> B runs from 0 to frame 21 and B holds until frame 40; B -> C 40-80, C -> D 80-120.
    using Frames = std::vector<std::pair<double, double>>;
    const struct {
        const char* change;
        std::function<void(VLMorphTarget&)> make;
        Frames transitions;
    } cases[] = {
        // At an end a new picture brings the average of the others' time (40 frames): all of them in proportion.
        {"a picture added at the end",
         [](VLMorphTarget& t) { t.addTexture(picture(200)); },
         {{0, 15}, {30, 60}, {60, 90}, {90, 120}}},
        {"a picture added at the front",
         [](VLMorphTarget& t) { t.insertObjectInTexturesAtIndex(picture(200), 0); },
         {{0, 30}, {30, 45}, {60, 90}, {90, 120}}},
        // Between two it shares the transition it comes into: everything else stays where it was.
        {"a picture inserted between B and C",
         [](VLMorphTarget& t) { t.insertObjectInTexturesAtIndex(picture(200), 2); },
         {{0, 21}, {40, 60}, {60, 80}, {80, 120}}},
        {"a picture inserted between A and B",
         [](VLMorphTarget& t) { t.insertObjectInTexturesAtIndex(picture(200), 1); },
         {{0, 10}, {10, 21}, {40, 80}, {80, 120}}},
        // An end picture's time goes to all in proportion.
        {"D removed", [](VLMorphTarget& t) { t.removeLastTexture(); }, {{0, 31}, {60, 120}}},
        {"A removed", [](VLMorphTarget& t) { t.removeObjectFromTexturesAtIndex(0); }, {{23, 71}, {71, 120}}},
        // A picture between two: the transition replacing its two spans both and its hold.
        {"C removed", [](VLMorphTarget& t) { t.removeObjectFromTexturesAtIndex(2); }, {{0, 21}, {40, 120}}},
        {"B removed", [](VLMorphTarget& t) { t.removeObjectFromTexturesAtIndex(1); }, {{0, 80}, {80, 120}}},
        // A move keeps every place in time.
        {"B moved to the end", [](VLMorphTarget& t) { t.moveTextureAndStackFrom(1, 4); }, {{0, 21}, {40, 80}, {80, 120}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        FourPicturesWithCurves f;
        const Frames before = morphFrames(*f.target);
        ASSERT_EQ(before, (Frames{{0, 21}, {40, 80}, {80, 120}}));
        {
            VLUndoGroup step(f.undo());
            c.make(*f.target);
        }
        EXPECT_EQ(morphFrames(*f.target), c.transitions);
        f.undo()->undo();
        EXPECT_EQ(morphFrames(*f.target), before);
        f.undo()->redo();
        EXPECT_EQ(morphFrames(*f.target), c.transitions);
    }
}

TEST(PictureListSave, ManyPicturesAddedOneAfterAnotherEachGetAShareOfTheTime) {
    // As Add Image adds the files chosen together: one after another, each its own addition.
    for (const int count : {2, 3, 5, 10, 26, 30, 45}) {
        SCOPED_TRACE(count);
        ModelFixture f(0);
        for (int i = 0; i < count; ++i)
            f.target->addTexture(picture(static_cast<uint8_t>(i)));
        const auto spans = morphFrames(*f.target);
        ASSERT_EQ(spans.size(), static_cast<std::size_t>(count - 1));
        EXPECT_EQ(spans.front().first, 0);
        EXPECT_EQ(spans.back().second, 120) << "to the end of the 5 s";
        // An even split on frames: no transition one frame longer than another, none empty, none apart.
        const double even = 120.0 / (count - 1);
        for (std::size_t k = 0; k < spans.size(); ++k) {
            if (k > 0)
                EXPECT_EQ(spans[k].first, spans[k - 1].second) << "transition " << k;
            EXPECT_GT(spans[k].second, spans[k].first) << "transition " << k;
            EXPECT_NEAR(spans[k].second - spans[k].first, even, 1.0) << "transition " << k;
        }
        // The same as the pictures laid out together.
        f.target->createTransitionsFromTextures();
        EXPECT_EQ(morphFrames(*f.target), spans);
        EXPECT_EQ(f.target->getRenderDataForTime(YKTimeValueZero, nullptr).textures.at(0), f.target->textures()[0])
            << "the morph starts at the first picture";
    }
}

} // namespace
