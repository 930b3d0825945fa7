/*
 * Keeps a document's choice of picture effect (none, a built-in one by index, or a composition
 * file) and runs it on the document's pictures. Each undoable setter registers the whole former
 * choice, changes its part and then tells the document, so one restore routine serves undo and
 * redo alike. For frames, effectPath() turns the choice into a file and VLFrameEffect runs that
 * file over the pixels in place; renderFilteredImageFrom() instead makes a new picture through a
 * composition renderer. The type and the built-in index are also written to and read from a small
 * property list.
 */
#include "VLImageFilter.h"

#include "NSBundle.h"
#include "NSException.h"
#include "NSPropertyListValue.h"
#include "NSUndoManager.h"
#include "VLDocument.h"
#include "VLFrameEffect.h"
#include "VLModelStrings.h"
#include "VLUndoRegistrationPause.h"
#include "YKCompositionRenderer.h"
#include "YKDebug.h"
#include "YKImageTool.h"
#include "YKTimeValue.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

namespace {
// Writer and reader share these keys; if the type key changed, files saved before would read as
// having the effect turned off.
const char* const filterTypeKey = "filterType";
const char* const builtinIndexKey = "builtinIndex";
const char* const builtinEffectsFolder = "Built-in Effects";
const char* const compositionFileType = "qtz";
// The filter file holds two numbers; anything much bigger is not one.
constexpr std::uintmax_t filterFileSizeLimit = 64 * 1024;

// Gives nullopt for a missing value, a value that is not an integer, or one out of range:
// 2147483648 is refused rather than wrapped to -2147483648.
std::optional<int32_t> int32Of(const NSPropertyListValue* value) {
    if (!value)
        return std::nullopt;
    if (const auto* i = value->get<std::int64_t>())
        if (*i >= std::numeric_limits<int32_t>::min() && *i <= std::numeric_limits<int32_t>::max())
            return int32_t(*i);
    return std::nullopt;
}
} // namespace

// The document is held by reference and used again in the destructor, so it must outlive the
// filter.
VLImageFilter::VLImageFilter(VLDocument& document)
    : document_(document), effect_(std::make_unique<VLFrameEffect>()) {
    takeComposition(defaultCompositionPath());
}

// The path text and the held file must change together, so each change of composition_ goes
// through here; otherwise compositionNow() would answer for the former file.
void VLImageFilter::takeComposition(std::string path) {
    composition_ = std::move(path);
    compositionFile_ = VLFollowedFile(composition_);
}

// Registers no undo step and does not tell the document.
void VLImageFilter::setCompositionDontNotify(const std::string& path) { takeComposition(path); }

// Falls back to the stored path when the held file is gone or could not be opened, so a file put
// there later is still found. The result may therefore name no existing file.
std::filesystem::path VLImageFilter::compositionNow() const {
    const std::filesystem::path now = compositionFile_.now();
    return now.empty() ? std::filesystem::path(composition_) : now;
}

VLImageFilter::~VLImageFilter() {
    // The registered undo actions capture a bare `this`; left in place they would call a destroyed
    // filter.
    if (NSUndoManager* undo = document_.undoManager())
        undo->removeAllActionsWithTarget(this);
}

// Must be called before any field changes. It captures all three values by copy, so the step does
// not depend on which of them the caller is about to set.
void VLImageFilter::registerUndo(int32_t type, int32_t builtinIndex, const std::string& composition) {
    NSUndoManager* undo = document_.undoManager();
    if (!undo || !undo->isUndoRegistrationEnabled())
        return;
    undo->registerUndoWithTarget(this, [this, type, builtinIndex, composition] {
        restore(type, builtinIndex, composition);
    });
}

void VLImageFilter::restore(int32_t type, int32_t builtinIndex, std::string composition) {
    // Registering the present choice first, while the undo runs, is what makes the redo step.
    registerUndo(type_, builtinIndex_, composition_);
    type_ = type;
    builtinIndex_ = builtinIndex;
    takeComposition(std::move(composition));
    document_.didChange();
}

void VLImageFilter::setType(int32_t type) {
    YKLogVerbose("VLFilter's setType: {}", type);
    registerUndo(type_, builtinIndex_, composition_);
    type_ = type;
    document_.didChange();
}

// Clearing a flag does nothing here or in the two setters below: a type is left only by setting
// another one.
void VLImageFilter::setIsDisabledType(bool flag) {
    if (flag)
        setType(disabledType);
}

void VLImageFilter::setIsBuiltinType(bool flag) {
    if (flag)
        setType(builtinType);
}

void VLImageFilter::setIsQuartzType(bool flag) {
    if (!flag)
        return;
    // The file chooser opens only while no file other than the default is chosen. If the user
    // cancels it, the type stays changed, but effectPath() is empty because the default counts as
    // no effect.
    const bool noneChosen = composition_.empty() || composition_ == defaultCompositionPath();
    setType(compositionType);
    if (noneChosen)
        browsQuartz();
}

void VLImageFilter::setBuiltinIndex(int32_t index) {
    registerUndo(type_, builtinIndex_, composition_);
    builtinIndex_ = index;
    document_.didChange();
}

std::vector<int32_t> VLImageFilter::selectedBuiltins() const {
    if (builtinIndex_ < 0)
        return {};
    return {builtinIndex_};
}

void VLImageFilter::setSelectedBuiltins(const std::vector<int32_t>& indexes) {
    // One gesture, one undo step, whether or not the type changes too.
    registerUndo(type_, builtinIndex_, composition_);
    // Only a single selection is an index: {3} gives 3, while {} and {1, 4} give -1, which
    // selectedBuiltins() turns back into an empty list.
    builtinIndex_ = indexes.size() == 1 ? indexes.front() : -1;
    type_ = builtinType;
    document_.didChange();
}

// Leaves the type alone, so the file is rendered only while the type is compositionType.
void VLImageFilter::setQuartzComposition(const std::string& path) {
    registerUndo(type_, builtinIndex_, composition_);
    takeComposition(path);
    document_.didChange();
}

void VLImageFilter::browsQuartz() {
    if (!browser_)
        return;
    if (const auto chosen = browser_())
        setQuartzComposition(*chosen);
}

// Looked up once per run. builtinIndex_ is a position in this list and is saved as such, so adding
// or reordering effects changes what a stored index selects.
const std::vector<std::filesystem::path>& VLImageFilter::builtinEffectPaths() {
    static const std::vector<std::filesystem::path> paths =
        NSBundle::mainBundle()->pathsForResourcesOfType(compositionFileType, builtinEffectsFolder);
    return paths;
}

// Same order as builtinEffectPaths(), so one index fits both lists.
const std::vector<std::string>& VLImageFilter::builtinEffectNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const auto& path : builtinEffectPaths())
            list.push_back(path.stem().string());
        return list;
    }();
    return names;
}

std::string VLImageFilter::defaultCompositionPath() {
    const auto path = NSBundle::mainBundle()->pathForResource("Default", compositionFileType);
    return path ? path->string() : std::string();
}

// With five built-in effects, indexes 0 to 4 pick one; -1 and 5 fall through to the default
// composition, as does a chosen file that no longer exists. The result is empty when the bundle
// has no default either.
std::filesystem::path VLImageFilter::compositionPathToRender() const {
    std::filesystem::path chosen;
    if (type_ == compositionType)
        chosen = compositionNow();
    else if (type_ == builtinType && builtinIndex_ >= 0 && size_t(builtinIndex_) < builtinEffectPaths().size())
        chosen = builtinEffectPaths()[size_t(builtinIndex_)];
    std::error_code ec;
    if (chosen.empty() || !std::filesystem::is_regular_file(chosen, ec))
        chosen = defaultCompositionPath();
    return chosen;
}

std::filesystem::path VLImageFilter::effectPath() const {
    if (type_ != builtinType && type_ != compositionType)
        return {};
    std::filesystem::path chosen = compositionPathToRender();
    // The default composition stands for "no effect", so callers can skip the pixel work on an
    // empty path.
    if (chosen == std::filesystem::path(defaultCompositionPath()))
        chosen.clear();
    return chosen;
}

bool VLImageFilter::choosesEffect() const { return !effectPath().empty(); }

std::string VLImageFilter::effectProblem() {
    std::error_code ec;
    // Tested before effectPath(), which would replace a missing file by the default, come back
    // empty and so report no problem.
    if (type_ == compositionType && !composition_.empty() && composition_ != defaultCompositionPath() &&
        !std::filesystem::is_regular_file(compositionNow(), ec))
        return "its file " + composition_ + " is missing";
    const std::filesystem::path effect = effectPath();
    return effect.empty() ? std::string() : effect_->problem(effect, YKTimeValueGetSeconds(document_.editingTime()));
}

std::string VLImageFilter::effectProblemSentence() {
    if (effectProblem().empty())
        return {};
    if (type_ == builtinType)
        return VLLocalizedString("effect_unusable_builtin_message", effectPath().stem().string());
    return VLLocalizedString("effect_unusable_file_message");
}

// False does not by itself mean failure: it is also the answer when no effect is chosen or the
// effect leaves the picture unchanged. effectProblem() tells these apart.
bool VLImageFilter::applyToPixels(std::uint8_t* data, std::size_t rowBytes, int width, int height,
                                  const YKPixelLayout& layout, bool bottomRowFirst, double seconds) {
    const std::filesystem::path effect = effectPath();
    if (effect.empty())
        return false;
    return effect_->apply(effect, data, rowBytes, width, height, layout, bottomRowFirst, seconds);
}

bool VLImageFilter::applyToFrame(NSBitmapImageRep& frame, double seconds) {
    // The effect works on 8-bit samples, four to a pixel in one 32-bit group; other bitmaps are
    // refused before their bytes are touched.
    if (frame.bitsPerSample() != 8 || frame.samplesPerPixel() != 4 || frame.bitsPerPixel() != 32 ||
        !frame.hasAlpha() || frame.isFloat())
        return false;
    return applyToPixels(frame.bitmapData(), frame.bytesPerRow(), frame.pixelsWide(), frame.pixelsHigh(),
                         YKPixelLayoutForBitmap(frame), false, seconds);
}

std::shared_ptr<NSBitmapImageRep>
VLImageFilter::renderFilteredImageFrom(const std::shared_ptr<NSBitmapImageRep>& picture) {
    if (!picture)
        return nullptr;
    // Takes compositionPathToRender(), not effectPath(), so the default composition runs here when
    // no effect is chosen.
    const auto renderer = YKCompositionRenderer::rendererWithCompositionPath(
        compositionPathToRender(), uint32_t(picture->pixelsWide()), uint32_t(picture->pixelsHigh()));
    if (!renderer)
        return nullptr;
    const auto keys = renderer->quartzRenderer().inputKeys();
    const auto has = [&keys](const std::string& key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); };
    if (has("inputImage"))
        renderer->setValueForInputKey(picture, "inputImage");
    else if (has("Image"))
        renderer->setValueForInputKey(picture, "Image");
    const auto frame = renderer->bitmapImageForTime(YKTimeValueGetSeconds(document_.editingTime()));
    // The renderer hands premultiplied rows; the document's pictures are the alpha-first, straight layout.
    return frame ? YKImageTool::repFromRep(frame) : nullptr;
}

bool VLImageFilter::writeToFile(const std::filesystem::path& path) const {
    const NSPropertyListDictionary settings{{filterTypeKey, NSPropertyListValue(int(type_))},
                                            {builtinIndexKey, NSPropertyListValue(int(builtinIndex_))}};
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << NSPropertyListXMLFromValue(NSPropertyListValue(settings));
    // Closing flushes the buffer, so a write that fails only then still shows in the stream state
    // returned below.
    out.close();
    return bool(out);
}

bool VLImageFilter::readFromFile(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // The size is checked before reading, so an oversized file is never loaded into memory.
    if (ec || size > filterFileSizeLimit)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return readFromData(bytes);
}

bool VLImageFilter::readFromData(const std::string& bytes) {
    NSPropertyListValue value;
    try {
        value = NSPropertyListValueFromData(bytes);
    } catch (const NSException& e) {
        YKLogWarning("Could not read the image filter settings: {}", e.reason());
        return false;
    }
    const auto* settings = value.get<NSPropertyListDictionary>();
    if (!settings)
        return false;
    const auto field = [settings](const char* key) -> const NSPropertyListValue* {
        const auto it = settings->find(key);
        return it == settings->end() ? nullptr : &it->second;
    };
    // A dictionary without a usable type turns the effect off rather than keeping a stale choice.
    const auto type = int32Of(field(filterTypeKey)).value_or(disabledType);
    YKLogVerbose("read filter: type {}", type);
    // Loading is not a user's edit, so the setters run with undo registration paused; they still
    // tell the document of the change.
    VLUndoRegistrationPause pause(document_.undoManager());
    setType(type);
    // Unlike the type, a missing or unusable index keeps the present one.
    if (const auto index = int32Of(field(builtinIndexKey)))
        setBuiltinIndex(*index);
    return true;
}
