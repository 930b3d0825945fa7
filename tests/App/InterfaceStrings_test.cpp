// The texts a user reads come from the string tables: every key the code looks up is in its table, and the
// names of undo steps (which the Edit menu shows after "Undo") are texts, never the keys they were looked up by.
#include "NSUndoManager.h"
#include "VLCurve.h"
#include "VLCurveClipboard.h"
#include "VLDocument.h"
#include "VLLayerArrayController.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path sourceRoot() {
    const char* data = std::getenv("VELORA_TEST_DATA"); // <source>/tests/data
    return data ? fs::path(data).parent_path().parent_path() : fs::path();
}

/// The keys of a "translate" table, with their texts.
std::map<std::string, std::string> tableAt(const fs::path& file) {
    std::map<std::string, std::string> table;
    std::ifstream in(file);
    const std::regex entry(R"re(^\s*"([^"]+)"\s*=\s*"(.*)"\s*;\s*$)re");
    std::string line;
    std::smatch match;
    while (std::getline(in, line))
        if (std::regex_match(line, match, entry))
            table[match[1]] = match[2];
    return table;
}

struct Use {
    std::string key;
    std::string where; // file:line
};

/// Every match of `pattern`'s first group in the C++ files under `folders`.
std::vector<Use> usesIn(const std::vector<fs::path>& folders, const std::regex& pattern) {
    std::vector<Use> uses;
    for (const fs::path& folder : folders) {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const fs::path& path = entry.path();
            if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h"))
                continue;
            std::ifstream in(path);
            std::string line;
            for (int number = 1; std::getline(in, line); ++number)
                for (auto it = std::sregex_iterator(line.begin(), line.end(), pattern); it != std::sregex_iterator();
                     ++it)
                    uses.push_back({(*it)[1], path.lexically_relative(sourceRoot()).string() + ":" +
                                                  std::to_string(number)});
        }
    }
    return uses;
}

/// The names of the files in the program's resources, without their extensions.
std::set<std::string> resourceNames() {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(sourceRoot() / "resources"))
        if (entry.is_regular_file())
            names.insert(entry.path().stem().string());
    return names;
}

// lower_case_words_joined_by_underscores, the form of the table's keys.
const std::regex keyForm("[a-z][a-z0-9]*(_[a-z0-9]+)+");

} // namespace

TEST(InterfaceStrings, EveryKeyTheCodeLooksUpIsInItsTable) {
    const fs::path root = sourceRoot();
    ASSERT_TRUE(fs::is_directory(root / "Sources" / "App")) << root;
    const auto mainTable = tableAt(root / "resources/bundle/en.lproj/translate.strings");
    const auto baseTable = tableAt(root / "resources/bundle/YKBaseResources.bundle/en.lproj/translate.strings");
    ASSERT_GT(mainTable.size(), 100u);
    ASSERT_FALSE(baseTable.empty());
    const std::vector<fs::path> program = {root / "Sources/App", root / "Sources/Model"};

    std::vector<std::string> missing;
    // The lookups of the program's table, and the literal keys handed to them through a parameter (a setter's
    // undo name, say): any literal in the keys' form is a key, or else the name of a bundled resource.
    const std::regex lookup(
        R"re(\b(?:VLLocalizedString|VLLocalizedText|localizedWith|text)\(\s*"([^"\\]+)")re");
    const std::regex literalInKeyForm(R"re("([a-z][a-z0-9]*(?:_[a-z0-9]+)+)")re");
    const std::set<std::string> resources = resourceNames();
    // Identifiers that look like keys but name no text: the face cascade (copied into the resources at build
    // time), a Qt platform integration, and the names Qt gives its own widgets ("qt_...").
    const std::set<std::string> notTexts = {"haarcascade_frontalface_default", "xcb_egl"};
    auto isText = [&](const std::string& literal) { return !notTexts.count(literal) && !literal.starts_with("qt_"); };
    size_t checked = 0;
    for (const Use& use : usesIn(program, lookup)) {
        ++checked;
        if (!mainTable.count(use.key))
            missing.push_back(use.where + " " + use.key);
    }
    for (const Use& use : usesIn(program, literalInKeyForm))
        if (!mainTable.count(use.key) && !resources.count(use.key) && isText(use.key))
            missing.push_back(use.where + " " + use.key);
    // The base library's interface texts come from its own table.
    const std::vector<fs::path> baseLibrary = {root / "channels", root / "YKBase/Interface"};
    const std::regex baseLookup(R"re(\b(?:YKChannelsLocalizedString|text)\(\s*"([^"\\]+)")re");
    for (const Use& use : usesIn(baseLibrary, baseLookup)) {
        ++checked;
        if (!baseTable.count(use.key))
            missing.push_back(use.where + " " + use.key);
    }
    for (const Use& use : usesIn(baseLibrary, literalInKeyForm))
        if (!baseTable.count(use.key))
            missing.push_back(use.where + " " + use.key);
    EXPECT_GT(checked, 150u) << "the scan finds the lookups";
    std::ostringstream list;
    for (const auto& line : missing)
        list << "\n  " << line;
    EXPECT_TRUE(missing.empty()) << "keys missing from the string tables:" << list.str();
}

TEST(InterfaceStrings, UndoStepsAreNamedByTextsNotByKeys) {
    const auto table = tableAt(sourceRoot() / "resources/bundle/en.lproj/translate.strings");
    ASSERT_FALSE(table.empty());
    auto isRawKey = [&](const std::string& name) {
        if (std::regex_match(name, keyForm))
            return true;
        const auto found = table.find(name);
        return found != table.end() && found->second != name;
    };

    VLDocument document;
    NSUndoManager* undo = document.undoManager();
    VLMorphTarget* target = document.selectedMorphTarget();
    ASSERT_NE(target, nullptr);
    target->addCurve();
    target->addCurve();
    const std::shared_ptr<VLCurve> curve = target->curveAtIndex(0);
    VLLayerArrayController layers;
    layers.setTarget(target);
    VLCurveClipboard clipboard;

    // One gesture each, as the inspector, the layer list and the Edit menu make them.
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"closed", [&] { curve->setIsClosed(true); }},
        {"Bézier", [&] { curve->setIsBezier(true); }},
        {"subdivisions", [&] { curve->setSubdivisions(9); }},
        {"add layer", [&] { layers.add(); }},
        {"rename layer", [&] { layers.setData(layers.index(1), QString("Eyes"), Qt::EditRole); }},
        {"remove layer", [&] { layers.remove(); }},
        {"delete curve",
         [&] {
             target->selectCurveAtIndex(1);
             clipboard.deleteCurves(target);
         }},
    };
    for (const auto& [what, edit] : edits) {
        SCOPED_TRACE(what);
        undo->beginUndoGrouping();
        edit();
        undo->endUndoGrouping();
        ASSERT_TRUE(undo->canUndo());
        const std::string name = undo->undoActionName();
        EXPECT_FALSE(name.empty());
        EXPECT_FALSE(isRawKey(name)) << name;
        undo->undo();
        ASSERT_TRUE(undo->canRedo());
        EXPECT_EQ(undo->redoActionName(), name);
        undo->redo();
    }
}
