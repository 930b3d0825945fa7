#pragma once
#include "NSDictionary.h"
#include "NSPropertyListValue.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

class YKOpticsDescriptor;
using YKOpticsDescriptorRef = std::shared_ptr<YKOpticsDescriptor>;

/// The camera and lens that took a photograph, from its metadata: maker, body, lens and focal length make the
/// `signature` of an optical configuration (shared by bodies of one model with the same lens and focal); the
/// body's serial number makes the `identifier` of one camera. Lens models are stored and found per descriptor.
class YKOpticsDescriptor {
public:
    /// Missing texts are empty; a missing focal length reads as 18 mm.
    explicit YKOpticsDescriptor(const NSDictionary& imageProperties);
    /// Reads the five texts (absent or not a string: none) and "focal" (absent: 0); keeps the stored
    /// identifier as it is.
    explicit YKOpticsDescriptor(const NSPropertyListDictionary& plist);

    /// nullptr when the file or bytes hold no readable picture.
    static YKOpticsDescriptorRef opticsDescriptorWithImageFile(const std::filesystem::path& path);
    static YKOpticsDescriptorRef opticsDescriptorWithImageData(std::span<const std::uint8_t> data);
    static YKOpticsDescriptorRef opticsDescriptorWithImageProperties(const NSDictionary& properties) {
        return std::make_shared<YKOpticsDescriptor>(properties);
    }

    std::optional<std::string> maker, bodyModel, lensId, lensModel, identifier;
    double focal = 18.0;

    bool valid() const { return bodyModel && !bodyModel->empty(); }
    /// Base-32 MD5 of the configuration's text; nullopt unless valid.
    std::optional<std::string> signature() const;
    /// The text the signature is the digest of (focal with three decimals, '.' in every locale).
    std::string signatureSource() const;
    void updateIdentifier(const std::string& serial);
    /// Equal when the receiver is valid and both signatures agree: an invalid descriptor equals nothing.
    bool isEqual(const YKOpticsDescriptor& other) const;
    NSPropertyListDictionary propertyList() const;
    std::string description() const;
};

/// The six bytes of the machine's first wired Ethernet interface under `folder` (sysfs layout: <name>/type,
/// <name>/address), or nullopt when there is none.
std::optional<std::array<std::uint8_t, 6>> YKGetPrimaryMACAddress(const std::filesystem::path& folder = "/sys/class/net");
/// The serial text that stands in for a missing body serial number: the address's bytes, each mixed with a
/// fixed value, as six decimal numbers; six zeros when there is no such interface.
std::string YKMachineSerialText(const std::filesystem::path& folder = "/sys/class/net");
