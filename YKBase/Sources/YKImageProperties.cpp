/*
 * Reads the header and metadata of a picture's first subimage through OpenImageIO and arranges
 * them as a dictionary with nested sections. Bytes in memory take the same path as files: they are
 * written to a temporary file, read back from there, and the file is removed. Failures to open or
 * read the picture come back as nullptr.
 */
#include "YKImageProperties.h"

#include "NSArray.h"
#include "NSNumber.h"
#include "NSString+PaxBase.h"
#include "NSString.h"

#include <OpenImageIO/imageio.h>
#include "YKDebug.h"

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;

namespace {
// A metadata value as a text, a number, or an array of numbers; nullptr for kinds a dictionary cannot hold.
NSObjectPtr objectFromParameter(const OIIO::ParamValue& parameter) {
    const OIIO::TypeDesc type = parameter.type();
    // Arrays of strings give nullptr, and the caller then leaves the entry out.
    if (type.basetype == OIIO::TypeDesc::STRING)
        return type.arraylen == 0 ? NSString::make(parameter.get_string()) : nullptr;
    if (type.basetype == OIIO::TypeDesc::PTR || type.basetype == OIIO::TypeDesc::UNKNOWN)
        return nullptr;
    // Floating-point values pass through single precision and the remaining numeric kinds through
    // int, whatever width the metadata has.
    const bool real = type.is_floating_point();
    auto number = [&](int i) -> NSObjectPtr {
        return real ? NSNumber::numberWithDouble(parameter.get_float_indexed(i))
                    : NSNumber::numberWithLongLong(parameter.get_int_indexed(i));
    };
    // Array length times components per element: an array of three plain floats gives 3 and
    // becomes an NSArray, while a lone scalar gives 1 and becomes a bare number.
    const int count = static_cast<int>(type.numelements()) * static_cast<int>(type.aggregate);
    if (count == 1)
        return number(0);
    auto array = NSArray::make();
    for (int i = 0; i < count; ++i)
        array->addObject(number(i));
    return array;
}

// Creates the section on first use, so "{GPS}" or "{Exif}" appears only when some value is stored
// in it.
std::shared_ptr<NSDictionary> nested(NSDictionary& properties, const char* key) {
    auto dictionary = properties.objectOfClassForKey<NSDictionary>(key);
    if (!dictionary) {
        dictionary = NSDictionary::make();
        properties.setObject(dictionary, key);
    }
    return dictionary;
}

std::shared_ptr<NSDictionary> propertiesOfSpec(const OIIO::ImageSpec& spec) {
    auto properties = NSDictionary::make();
    properties->setObject(NSNumber::numberWithLongLong(spec.width), "PixelWidth");
    properties->setObject(NSNumber::numberWithLongLong(spec.height), "PixelHeight");
    // The reader may unpack samples into a wider type, so the file's own bit count is preferred.
    // Without that attribute the storage type decides: 2-byte samples give 16.
    const int bits = spec.get_int_attribute("oiio:BitsPerSample", static_cast<int>(spec.format.size() * 8));
    properties->setObject(NSNumber::numberWithLongLong(bits), "Depth");
    properties->setObject(NSNumber::numberWithBool(spec.alpha_channel >= 0), "HasAlpha");
    // Alpha is taken off before the model is chosen, so RGBA counts as 3 and reads as "RGB", while
    // four channels without alpha read as "CMYK". One or two colour channels count as "Gray".
    const int colourChannels = spec.nchannels - (spec.alpha_channel >= 0 ? 1 : 0);
    properties->setObject(NSString::make(colourChannels >= 4 ? "CMYK" : colourChannels >= 3 ? "RGB" : "Gray"),
                          "ColorModel");
    properties->setObject(NSNumber::numberWithLongLong(spec.get_int_attribute("Orientation", 1)), "Orientation");

    const float xResolution = spec.get_float_attribute("XResolution", 0);
    // A missing vertical resolution falls back to the horizontal one, which means square pixels.
    const float yResolution = spec.get_float_attribute("YResolution", xResolution);
    if (xResolution > 0) {
        const std::string unit = spec.get_string_attribute("ResolutionUnit", "in");
        // Dots per centimetre become dots per inch: 100 per cm gives 254. A missing unit is taken
        // as inches, and with any unit not listed below both DPI entries are left out.
        const double perInch = unit == "cm" ? 2.54 : 1.0;
        if (unit == "in" || unit == "inch" || unit == "cm") {
            properties->setObject(NSNumber::numberWithDouble(xResolution * perInch), "DPIWidth");
            properties->setObject(NSNumber::numberWithDouble(yResolution * perInch), "DPIHeight");
        }
    }

    static const std::string_view tiffKeys[] = {"Make", "Model", "Software", "DateTime", "Artist", "Copyright",
                                                "ImageDescription"};
    // These two names are matched without an "Exif:" prefix and still belong in the Exif section.
    static const std::string_view exifKeys[] = {"ExposureTime", "FNumber"};
    for (const OIIO::ParamValue& parameter : spec.extra_attribs) {
        const std::string name = parameter.name().string();
        // Each branch converts the value inside its condition. A value that cannot be converted
        // fails that test and matches no later one, so it is dropped without creating an empty
        // section.
        NSObjectPtr value;
        // The prefix is cut from the key: "Exif:DateTimeOriginal" is stored as "DateTimeOriginal".
        if (name.starts_with("Exif:") && (value = objectFromParameter(parameter)))
            nested(*properties, "{Exif}")->setObject(value, name.substr(5));
        else if (name.starts_with("GPS:") && (value = objectFromParameter(parameter)))
            nested(*properties, "{GPS}")->setObject(value, name.substr(4));
        else if (std::find(std::begin(exifKeys), std::end(exifKeys), name) != std::end(exifKeys) &&
                 (value = objectFromParameter(parameter)))
            nested(*properties, "{Exif}")->setObject(value, name);
        else if (std::find(std::begin(tiffKeys), std::end(tiffKeys), name) != std::end(tiffKeys) &&
                 (value = objectFromParameter(parameter)))
            nested(*properties, "{TIFF}")->setObject(value, name);
    }
    return properties;
}
} // namespace

std::shared_ptr<NSDictionary> yk_propertiesOfImageFile(const fs::path& path) {
    std::error_code error;
    // The error-code overload keeps a missing or inaccessible path from throwing; directories are
    // turned away here too.
    if (!fs::is_regular_file(path, error))
        return nullptr;
    try {
        auto input = OIIO::ImageInput::open(path.string());
        if (!input) {
            (void)OIIO::geterror(); // clear the library's pending message
            return nullptr;
        }
        int count = 0;
        // Subimages are counted by seeking until a seek fails, so the reader has to go back to the
        // first one before its spec is used.
        while (input->seek_subimage(count, 0))
            ++count;
        YKLogVerbose("image count in data: {}", count);
        if (count == 0 || !input->seek_subimage(0, 0))
            return nullptr;
        auto properties = propertiesOfSpec(input->spec());
        input->close();
        return properties;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::shared_ptr<NSDictionary> yk_propertiesOfImageDataWithUTI(std::span<const std::uint8_t> data,
                                                              std::string_view typeHint) {
    if (data.empty())
        return nullptr;
    // The readers choose their format by file name first and by content second: the hint becomes the extension.
    const std::string extension = yk_preferredExtensionForUTI(typeHint).value_or("img");
    const auto path = yk_temporaryPathWithPrefix("velora-properties-", extension);
    if (!path)
        return nullptr;
    std::shared_ptr<NSDictionary> properties;
    {
        std::ofstream file(*path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        file.close();
        // Tested after close, when buffered bytes have been flushed, so that a file cut short by a
        // full disk is not read as a picture.
        if (file)
            properties = yk_propertiesOfImageFile(*path);
    }
    std::error_code error;
    // Runs after a failed write as well; a failure to remove the file is ignored and does not
    // affect the result.
    fs::remove(*path, error);
    return properties;
}
