/*
 * Describes the camera and lens behind an image and derives two digests: a signature of the optics
 * and an identifier of the camera body. Values come from image metadata or from a saved property
 * list; if the metadata has no serial number, one is built from the machine's network address. The
 * signature is computed afresh from the current fields on each call, while the identifier is
 * stored and changes only when it is assigned or updateIdentifier runs. Equality rests on the
 * signature alone, so two bodies with the same optics compare equal.
 */
#include "YKOpticsDescriptor.h"

#include "NSNumber.h"
#include "NSString.h"
#include "NSString+PaxBase.h"
#include "YKDebug.h"
#include "YKImageProperties.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::shared_ptr<NSDictionary> nestedDictionary(const NSDictionary& properties, const char* key) {
    return properties.objectOfClassForKey<NSDictionary>(key);
}

std::optional<std::string> stringIn(const std::shared_ptr<NSDictionary>& dict, const char* key) {
    // Accepts a null dictionary, so callers can pass on the result of a failed lookup without
    // testing it.
    if (!dict)
        return std::nullopt;
    if (auto text = dict->objectOfClassForKey<NSString>(key))
        return text->value();
    return std::nullopt;
}

/// The auxiliary dictionary first, where some writers keep lens data, then the main Exif one.
std::shared_ptr<NSObject> exifValue(const NSDictionary& properties, const char* auxKey, const char* exifKey) {
    // An auxiliary dictionary that lacks the key does not end the search. A value of an unexpected
    // type does, and callers then see a failed cast instead of the main Exif value.
    if (auto aux = nestedDictionary(properties, "{ExifAux}"))
        if (auto value = aux->objectForKey(auxKey))
            return value;
    if (auto exif = nestedDictionary(properties, "{Exif}"))
        return exif->objectForKey(exifKey);
    return nullptr;
}

std::optional<std::string> plistString(const NSPropertyListDictionary& plist, const char* key) {
    auto it = plist.find(key);
    if (it == plist.end())
        return std::nullopt;
    if (auto text = it->second.get<std::string>())
        return *text;
    return std::nullopt;
}

std::string textOrNull(const std::optional<std::string>& text) { return text ? *text : "(null)"; }

// A file that cannot be opened gives an empty string, which matches no interface type and does not
// parse as an address. The line end is dropped, as parseAddress refuses trailing characters.
std::string readFirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

std::optional<std::array<std::uint8_t, 6>> parseAddress(const std::string& text) {
    std::array<std::uint8_t, 6> bytes{};
    unsigned values[6];
    char tail = 0;
    // The final %c detects surplus text: exactly six pairs give 6 conversions, while anything
    // after them gives 7 and is refused, as with longer hardware addresses.
    if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &values[0], &values[1], &values[2], &values[3],
                    &values[4], &values[5], &tail) != 6)
        return std::nullopt;
    for (int i = 0; i < 6; ++i)
        bytes[i] = std::uint8_t(values[i]);
    // An all-zero address, as a loopback interface reports, identifies nothing and counts as
    // absent.
    if (std::all_of(bytes.begin(), bytes.end(), [](auto b) { return b == 0; }))
        return std::nullopt;
    return bytes;
}

} // namespace

// The texts start empty instead of absent. The difference reaches the signature, where an empty
// text adds nothing but an absent one is written as "(null)".
YKOpticsDescriptor::YKOpticsDescriptor(const NSDictionary& properties)
    : maker(""), bodyModel(""), lensId(""), lensModel(""), focal(18.0) {
    if (auto value = std::dynamic_pointer_cast<NSString>(exifValue(properties, "LensID", "LensID")))
        lensId = value->value();
    if (auto value = std::dynamic_pointer_cast<NSString>(exifValue(properties, "LensModel", "LensModel")))
        lensModel = value->value();
    const auto tiff = nestedDictionary(properties, "{TIFF}");
    if (auto model = stringIn(tiff, "Model"))
        bodyModel = model;
    if (auto make = stringIn(tiff, "Make"))
        maker = make;
    if (auto exif = nestedDictionary(properties, "{Exif}"))
        if (auto number = exif->objectOfClassForKey<NSNumber>("FocalLength"))
            focal = number->doubleValue();

    std::string serial;
    // The raw value is kept because its type decides the branch below: text and numbers are used
    // as they are, any other object contributes its class name, and only a missing value falls
    // back to the machine.
    const auto serialValue = exifValue(properties, "SerialNumber", "BodySerialNumber");
    if (auto text = std::dynamic_pointer_cast<NSString>(serialValue))
        serial = text->value();
    else if (auto number = std::dynamic_pointer_cast<NSNumber>(serialValue))
        // Digits stored as a number name the same camera as the same digits stored as text.
        serial = number->isReal() ? fmt::format("{}", number->doubleValue())
                                  : fmt::format("{}", number->longLongValue());
    else if (serialValue)
        serial = serialValue->className();
    else
        serial = YKMachineSerialText();
    // Only the digest is stored; the serial text itself is not kept in a member.
    updateIdentifier(serial);
    YKLogVerbose("YKOpticsDescriptor: {}", description());
}

// Keys that are missing or not text stay absent, and a missing focal length gives 0, not the 18
// used for image metadata. The identifier is restored as saved, not recomputed.
YKOpticsDescriptor::YKOpticsDescriptor(const NSPropertyListDictionary& plist)
    : maker(plistString(plist, "maker")), bodyModel(plistString(plist, "bodyModel")),
      lensId(plistString(plist, "lensId")), lensModel(plistString(plist, "lensModel")),
      identifier(plistString(plist, "identifier")), focal(0) {
    auto it = plist.find("focal");
    if (it != plist.end()) {
        if (auto d = it->second.get<double>())
            focal = *d;
        else if (auto i = it->second.get<std::int64_t>())
            focal = double(*i);
    }
}

YKOpticsDescriptorRef YKOpticsDescriptor::opticsDescriptorWithImageFile(const fs::path& path) {
    auto properties = yk_propertiesOfImageFile(path);
    // A null result means that no properties could be obtained. Metadata without lens entries
    // still gives a descriptor, filled with the defaults.
    return properties ? std::make_shared<YKOpticsDescriptor>(*properties) : nullptr;
}

YKOpticsDescriptorRef YKOpticsDescriptor::opticsDescriptorWithImageData(std::span<const std::uint8_t> data) {
    auto properties = yk_propertiesOfImageData(data);
    return properties ? std::make_shared<YKOpticsDescriptor>(*properties) : nullptr;
}

// This exact text is hashed, so any change to its wording, field order or spacing changes every
// signature. A focal length of 18 is written as 18.000, and values that agree after rounding to
// three decimals share a signature.
std::string YKOpticsDescriptor::signatureSource() const {
    // fmt writes '.' in every locale: a comma would give every configuration a second signature.
    return fmt::format("optics signature: {} {} {} {} {:3.3f}", textOrNull(maker), textOrNull(bodyModel),
                       textOrNull(lensId), textOrNull(lensModel), focal);
}

std::optional<std::string> YKOpticsDescriptor::signature() const {
    if (!valid())
        return std::nullopt;
    const std::string source = signatureSource();
    YKLogVerbose("signature source: \"{}\"", source);
    std::string digest = yk_base32MD5(source);
    YKLogVerbose("signature: \"{}\"", digest);
    return digest;
}

void YKOpticsDescriptor::updateIdentifier(const std::string& serial) { identifier = yk_base32MD5(serial); }

bool YKOpticsDescriptor::isEqual(const YKOpticsDescriptor& other) const {
    // The validity test is needed because two invalid descriptors both have an empty optional as
    // signature, and those would compare equal. An invalid descriptor is therefore not even equal
    // to itself.
    return valid() && signature() == other.signature();
}

NSPropertyListDictionary YKOpticsDescriptor::propertyList() const {
    NSPropertyListDictionary plist;
    const std::pair<const char*, const std::optional<std::string>*> texts[] = {
        {"lensId", &lensId}, {"lensModel", &lensModel}, {"bodyModel", &bodyModel},
        {"maker", &maker},   {"identifier", &identifier}};
    // Absent texts are left out and empty ones are written, so a reloaded descriptor keeps the
    // distinction and with it the signature.
    for (const auto& [key, value] : texts)
        if (*value)
            plist[key] = **value;
    plist["focal"] = focal;
    return plist;
}

std::string YKOpticsDescriptor::description() const {
    const auto sig = signature();
    return fmt::format("maker: {} bodyModel: {}, lensId: {}, lensModel: {}, focal: {:3.3f}, signature: {}",
                       textOrNull(maker), textOrNull(bodyModel), textOrNull(lensId), textOrNull(lensModel), focal,
                       textOrNull(sig));
}

// Expects the layout of Linux sysfs: one entry for each interface, with type and address files
// and, for hardware, a device entry. Returns nothing if the folder cannot be read or no interface
// qualifies.
std::optional<std::array<std::uint8_t, 6>> YKGetPrimaryMACAddress(const fs::path& folder) {
    std::error_code error;
    std::vector<fs::path> interfaces;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        interfaces.push_back(it->path());
    // Directory order is unspecified; sorting makes the choice repeatable for the same set of
    // interfaces, which the identifier derived from it needs.
    std::sort(interfaces.begin(), interfaces.end());
    // Type 1 is Ethernet; interfaces backed by a device come before virtual ones (bridges, tunnels).
    std::optional<std::array<std::uint8_t, 6>> virtualFallback;
    for (const auto& interface : interfaces) {
        if (readFirstLine(interface / "type") != "1")
            continue;
        auto address = parseAddress(readFirstLine(interface / "address"));
        if (!address)
            continue;
        // An error during this test reads as no device, so the interface can still serve as the
        // fallback.
        if (fs::exists(interface / "device", error))
            return address;
        // Keeps the first virtual address in sorted order, while the search for a hardware one
        // goes on.
        if (!virtualFallback)
            virtualFallback = address;
    }
    return virtualFallback;
}

// XORs each address byte with a fixed table and prints the results in decimal, so different
// addresses give different texts. Changing the table or the format changes the identifier of every
// descriptor that relies on this fallback.
std::string YKMachineSerialText(const fs::path& folder) {
    static constexpr std::uint8_t kMix[6] = {0x5a, 0xc3, 0x17, 0x8e, 0x3d, 0xa4};
    // Stays zero when no address is found, which makes the text "0 0 0 0 0 0" on every such
    // machine.
    std::array<std::uint8_t, 6> bytes{};
    if (auto address = YKGetPrimaryMACAddress(folder))
        for (int i = 0; i < 6; ++i)
            bytes[i] = std::uint8_t((*address)[i] ^ kMix[i]);
    return fmt::format("{} {} {} {} {} {}", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5]);
}
