/*
 * Converts between a document's data archive and VLDocumentArchiveContents. Reading chooses the
 * form by version: from 2 on a keyed archive whose root dictionary gains keys at versions 4 and 5,
 * before that a sequential archive of layers and curves, read a second time without the curves
 * when their form is unknown. Writing produces the keyed form alone, with the key names the reader
 * looks up, so both sides have to change together. Absent keys leave the defaults in place, while
 * values of a wrong type raise VLDocumentPackageException.
 */
#include "VLDocumentArchive.h"

#include "NSArray.h"
#include "NSColor.h"
#include "NSData.h"
#include "NSDictionary.h"
#include "NSException.h"
#include "NSKeyedArchiver.h"
#include "NSKeyedUnarchiver.h"
#include "NSNumber.h"
#include "NSString.h"
#include "NSUnarchiver.h"
#include "PMMorpher.h"
#include "VLCurve.h"
#include "VLDocumentPackageLayout.h"
#include "VLLayer.h"
#include "VLMorphTarget.h"
#include "YKResource.h"
#include "YKTimebase.h"

namespace {

// The exception name matters: VLDecodeDocumentArchive passes this one on as it is and rewords
// other NSExceptions through here, so the prefix is not added twice.
[[noreturn]] void raiseDamaged(const std::string& what) {
    NSException::raise(VLDocumentPackageException, "The document's data archive is damaged: " + what + ".");
}

/// The elements of an array value, each a T; nullopt-like raise for anything else.
template <class T>
std::vector<std::shared_ptr<T>> arrayOf(const NSObjectPtr& value, const std::string& key, const char* what) {
    // The cast also gives null for a null value, so that raises too.
    auto array = std::dynamic_pointer_cast<NSArray>(value);
    if (!array)
        raiseDamaged("\"" + key + "\" is not a list");
    std::vector<std::shared_ptr<T>> result;
    result.reserve(array->count());
    for (const NSObjectPtr& element : array->objects()) {
        // One element of another type, or a null one, refuses the whole list; nothing is dropped
        // silently.
        auto typed = std::dynamic_pointer_cast<T>(element);
        if (!typed)
            raiseDamaged("\"" + key + "\" holds something that is not " + what);
        result.push_back(std::move(typed));
    }
    return result;
}

// Returns nullptr only for an absent key, which callers take as "keep the default"; a value of
// another type raises.
std::shared_ptr<NSNumber> numberFor(const NSDictionary& root, const std::string& key) {
    NSObjectPtr value = root.objectForKey(key);
    if (!value)
        return nullptr;
    auto number = std::dynamic_pointer_cast<NSNumber>(value);
    if (!number)
        raiseDamaged("\"" + key + "\" is not a number");
    return number;
}

int32_t renderSideFor(const NSDictionary& root, const std::string& key) {
    auto number = numberFor(root, key);
    if (!number)
        return 0;
    const double value = number->doubleValue();
    // Written as a negated range so that NaN, which fails both comparisons, is refused along with
    // -1 and oversized values. It tests the double, before the value is narrowed to an int.
    if (!(value >= 0 && value <= VLDocumentArchiveMaximumRenderSide))
        raiseDamaged("\"" + key + "\" is not a render size");
    return number->intValue();
}

void decodeKeyed(const std::vector<uint8_t>& bytes, int32_t version, VLDocumentArchiveContents& contents) {
    NSKeyedUnarchiver unarchiver(bytes);
    // Older documents name the texture classes after the document model.
    unarchiver.setClass("PMTexture", "VLTexture");
    unarchiver.setClass("PMMovieTexture", "VLMovieTexture");
    auto root = std::dynamic_pointer_cast<NSDictionary>(unarchiver.decodeObject("root"));
    if (!root)
        raiseDamaged("its root is not a dictionary");

    if (NSObjectPtr targets = root->objectForKey("MorphTargets")) {
        // Tells an archive with an empty list of targets from one without the key.
        contents.hasMorphTargets = true;
        contents.morphTargets = arrayOf<VLMorphTarget>(targets, "MorphTargets", "a morph target");
        // Compares pointers, not contents: an object referenced twice in a keyed archive decodes
        // to one shared instance. For A, B, A the pass with i = 2 meets j = 0 and raises, while
        // two separate targets with equal contents are accepted.
        for (std::size_t i = 0; i < contents.morphTargets.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (contents.morphTargets[i] == contents.morphTargets[j])
                    raiseDamaged("a morph target occurs twice");
    }
    if (NSObjectPtr color = root->objectForKey("BackgroundColor")) {
        contents.backgroundColor = std::dynamic_pointer_cast<NSColor>(color);
        if (!contents.backgroundColor)
            raiseDamaged("\"BackgroundColor\" is not a colour");
    }
    // In versions 2 and 3 a "Morpher" key is not even looked at, so contents.morpher stays as it
    // was.
    if (version >= 4) {
        if (NSObjectPtr morpher = root->objectForKey("Morpher")) {
            contents.morpher = std::dynamic_pointer_cast<PMMorpher>(morpher);
            if (!contents.morpher)
                raiseDamaged("\"Morpher\" is not a morpher");
        }
    }
    contents.renderWidth = renderSideFor(*root, "RenderWidth");
    contents.renderHeight = renderSideFor(*root, "RenderHeight");
    // Stays without a value when the key is absent, so the caller can tell "not recorded" from a
    // recorded false.
    if (auto uses = numberFor(*root, "UsesBackgroundColor"))
        contents.usesBackgroundColor = uses->boolValue();
    // The keys below belong to version 5 on; an older archive keeps the defaults for them even if
    // it has such keys.
    if (version < 5)
        return;

    if (NSObjectPtr value = root->objectForKey("Resources")) {
        auto resources = std::dynamic_pointer_cast<NSDictionary>(value);
        if (!resources)
            raiseDamaged("\"Resources\" is not a dictionary");
        for (const auto& [key, resource] : resources->entries()) {
            auto name = std::dynamic_pointer_cast<NSString>(key);
            auto typed = std::dynamic_pointer_cast<YKResource>(resource);
            if (!name || !typed)
                raiseDamaged("\"Resources\" holds an entry that is not a named resource");
            contents.resources.emplace_back(name->value(), std::move(typed));
        }
    }
    if (auto copies = numberFor(*root, "CopyMoviesIntoDocument"))
        contents.copyMoviesIntoDocument = copies->boolValue();
    // Only the number 1 selects this lettering; an absent key, 0 or another number keeps the
    // default. The encoder writes 1 or 0 to match.
    if (auto lettering = numberFor(*root, "PictureLettering"); lettering && lettering->intValue() == 1)
        contents.pictureLettering = VLPictureLettering::afterZComesAA;
    if (NSObjectPtr value = root->objectForKey("RenderTimebaseData")) {
        auto data = std::dynamic_pointer_cast<NSData>(value);
        if (!data)
            raiseDamaged("\"RenderTimebaseData\" is not data");
        // The data is a complete keyed archive of its own, nested in the outer one, so it needs a
        // second unarchiver.
        contents.renderTimebase = NSKeyedUnarchiver::unarchiveObjectOfClassWithData<YKTimebase>(data->bytes());
    }
}

constexpr const char* legacyCurveStandInName = "VLUnreadableLegacyCurve";

/// Stands in for a curve of the oldest documents, whose unkeyed form cannot be read: it skips the curve's
/// contents so that the layers and pictures around it can still be opened.
class VLUnreadableLegacyCurve : public NSObject {
public:
    NS_OBJECT_CLASS(VLUnreadableLegacyCurve, NSObject)
    void initWithCoder(NSCoder& coder) override {
        auto* sequential = dynamic_cast<NSUnarchiver*>(&coder);
        if (!sequential)
            NSException::raise(NSInvalidUnarchiveOperationException, "a legacy curve outside a sequential archive");
        // Sequential archives have no keys to find the next object by, so these contents must be
        // consumed for the reading to go on at the right place.
        sequential->skipObjectContents();
    }
};

void decodeSequential(const std::vector<uint8_t>& bytes, VLDocumentArchiveContents& contents, bool skipCurves) {
    NSUnarchiver unarchiver(bytes);
    if (skipCurves)
        unarchiver.setClass(legacyCurveStandInName, "VLCurve");
    NSObjectPtr rootObject = unarchiver.decodeObject();
    auto root = std::dynamic_pointer_cast<NSDictionary>(rootObject);
    if (!root)
        return; // the first target keeps what it was made with
    if (NSObjectPtr layers = root->objectForKey("Layers")) {
        contents.hasLayers = true;
        contents.layers = arrayOf<VLLayer>(layers, "Layers", "a layer");
    }
    if (NSObjectPtr curves = root->objectForKey("Curves")) {
        if (skipCurves) {
            contents.skipped.push_back("The curves could not be read and were left out.");
        } else {
            contents.hasCurves = true;
            contents.curves = arrayOf<VLCurve>(curves, "Curves", "a curve");
        }
    }
}

// The static's initializer runs once, on the first call, so opening several such documents
// registers the class a single time.
void registerLegacyCurveStandIn() {
    static const bool registered = [] {
        NSClassRegistry::registerClass<VLUnreadableLegacyCurve>(legacyCurveStandInName);
        return true;
    }();
    (void)registered;
}

} // namespace

// Searches in stored order, and the first entry under the key wins; nullptr when there is none.
std::shared_ptr<YKResource> VLDocumentArchiveContents::resourceForKey(const std::string& key) const {
    for (const auto& [name, resource] : resources)
        if (name == key)
            return resource;
    return nullptr;
}

VLDocumentArchiveContents VLDecodeDocumentArchive(const std::vector<uint8_t>& bytes, int32_t version) {
    if (version < VLDocumentPackage::oldestVersion || version > VLDocumentPackage::currentVersion)
        NSException::raise(VLDocumentPackageException, "Document version " + std::to_string(version) +
                                                           " cannot be read.");
    VLDocumentArchiveContents contents;
    try {
        if (version >= 2) {
            decodeKeyed(bytes, version, contents);
            return contents;
        }
        // The first attempt reads the curves as well; only the two exception names tested below
        // lead to a second one. An exception from that second attempt leaves the inner handler and
        // is still caught by the outer one.
        try {
            decodeSequential(bytes, contents, false);
        } catch (const NSException& e) {
            // The oldest curves were written in a form this program does not read: open the rest without them.
            if (e.name() != "Unsupported format" && e.name() != "Keyed coding required")
                throw;
            registerLegacyCurveStandIn();
            // Starts again from the defaults so that nothing set by the failed attempt mixes with
            // the second.
            contents = VLDocumentArchiveContents();
            decodeSequential(bytes, contents, true);
        }
    } catch (const NSException& e) {
        // Already in the package's wording. Other NSExceptions, such as those of the unarchivers,
        // are reworded below, and exceptions that are not NSExceptions pass through untouched.
        if (e.name() == VLDocumentPackageException)
            throw;
        raiseDamaged(e.what());
    }
    return contents;
}

// Layers, curves and skipped are not written, so what came from a sequential archive is saved only
// as far as it is in the morph targets.
std::vector<uint8_t> VLEncodeDocumentArchive(const VLDocumentArchiveContents& contents) {
    auto root = NSDictionary::make();
    root->setObject(NSArray::make(std::vector<NSObjectPtr>(contents.morphTargets.begin(), contents.morphTargets.end())),
                    "MorphTargets");
    // Without a colour, white with alpha 0 is stored, so the key is present with a value of the
    // type the reader demands.
    root->setObject(contents.backgroundColor ? contents.backgroundColor
                                             : NSColor::colorWithCalibratedRed(1, 1, 1, 0),
                    "BackgroundColor");
    root->setObject(contents.morpher ? contents.morpher : std::make_shared<PMMorpher>(), "Morpher");
    root->setObject(NSNumber::numberWithInt(contents.renderWidth), "RenderWidth");
    root->setObject(NSNumber::numberWithInt(contents.renderHeight), "RenderHeight");
    // An unset choice is written as false, so after a save and a reload it counts as recorded.
    root->setObject(NSNumber::numberWithBool(contents.usesBackgroundColor.value_or(false)), "UsesBackgroundColor");
    auto resources = NSDictionary::make();
    for (const auto& [key, resource] : contents.resources)
        resources->setObject(resource, key);
    root->setObject(resources, "Resources");
    root->setObject(NSNumber::numberWithBool(contents.copyMoviesIntoDocument), "CopyMoviesIntoDocument");
    root->setObject(NSNumber::numberWithInt(contents.pictureLettering == VLPictureLettering::afterZComesAA ? 1 : 0),
                    "PictureLettering");
    // Left out when there is no timebase, and the reader then leaves renderTimebase at its
    // default.
    if (contents.renderTimebase)
        root->setObject(NSData::make(NSKeyedArchiver::archivedDataWithRootObject(contents.renderTimebase)),
                        "RenderTimebaseData");
    return NSKeyedArchiver::archivedDataWithRootObject(root);
}
