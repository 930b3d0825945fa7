/*
 * Checks descriptors built from image metadata dictionaries and from property lists, and the
 * machine address read from a directory of network interfaces. A descriptor holds two separate
 * hashes: the signature covers maker, body, lens and focal and decides equality, while the
 * identifier comes from the serial number and tells one camera from another. The metadata tests go
 * through photoProperties, which builds a complete photo by default and leaves out whatever is
 * passed as null. The address test writes its own directory tree and removes entries step by step
 * to reach the fallbacks.
 */
#include "NSNumber.h"
#include "NSString.h"
#include "NSString+PaxBase.h"
#include "YKOpticsDescriptor.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Nests the values as the descriptor reads them: Make and Model under {TIFF}, lens, focal and
// serial under {Exif}. A null model, serial or focal leaves its key out altogether, which is how
// the tests get missing metadata. The serial and focal are plain objects so that a test can also
// pass a value of an unexpected type.
std::shared_ptr<NSDictionary> photoProperties(const char* model, std::shared_ptr<NSObject> serial,
                                              std::shared_ptr<NSObject> focal = NSNumber::numberWithDouble(35)) {
    auto properties = NSDictionary::make();
    auto tiff = NSDictionary::make();
    tiff->setObject(NSString::make("Maker Co"), "Make");
    if (model)
        tiff->setObject(NSString::make(model), "Model");
    properties->setObject(tiff, "{TIFF}");
    auto exif = NSDictionary::make();
    if (focal)
        exif->setObject(focal, "FocalLength");
    exif->setObject(NSString::make("Zoom 18-55"), "LensModel");
    if (serial)
        exif->setObject(serial, "BodySerialNumber");
    properties->setObject(exif, "{Exif}");
    return properties;
}

// The parent directories come first because an ofstream does not create them. The stream is a
// temporary, so it is flushed and closed at the end of the statement and the text is on disk
// before the next read.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text << "\n";
}

} // namespace

TEST(YKOpticsDescriptor, ReadsMetadataAndDefaults) {
    YKOpticsDescriptor d(*photoProperties("Body 5", NSString::make("123456"), nullptr));
    EXPECT_EQ(d.maker, "Maker Co");
    EXPECT_EQ(d.bodyModel, "Body 5");
    EXPECT_EQ(d.lensModel, "Zoom 18-55");
    EXPECT_EQ(d.lensId, ""); // no lens ID in the file
    EXPECT_EQ(d.focal, 18.0);
    // The two spaces before the lens name are deliberate: the empty lens ID keeps its place
    // between body and lens. The focal is written with three decimals, so 18 becomes 18.000. Any
    // change to this text changes the signature hashed from it.
    EXPECT_EQ(d.signatureSource(), "optics signature: Maker Co Body 5  Zoom 18-55 18.000");
    EXPECT_EQ(d.signature(), yk_base32MD5(d.signatureSource()));
    EXPECT_EQ(d.identifier, yk_base32MD5("123456"));
    // An MD5 digest has 128 bits and a base32 character carries 5, so 128 / 5 = 25.6 rounds up to
    // 26 characters, with no padding added.
    EXPECT_EQ(d.identifier->size(), 26u);

    // A focal of the wrong type is ignored like a missing one.
    YKOpticsDescriptor odd(*photoProperties("Body 5", nullptr, NSString::make("35")));
    EXPECT_EQ(odd.focal, 18.0);
}

TEST(YKOpticsDescriptor, SerialAsNumberOrTextNamesTheSameCamera) {
    YKOpticsDescriptor text(*photoProperties("Body 5", NSString::make("4711")));
    // The identifier is a hash of text, so a numeric serial has to be turned into exactly "4711"
    // first, without a decimal point or separators.
    YKOpticsDescriptor number(*photoProperties("Body 5", NSNumber::numberWithLongLong(4711)));
    YKOpticsDescriptor other(*photoProperties("Body 5", NSString::make("4712")));
    EXPECT_EQ(text.identifier, number.identifier);
    EXPECT_NE(text.identifier, other.identifier);
    EXPECT_TRUE(text.isEqual(other)); // same model, lens and focal: same configuration
}

TEST(YKOpticsDescriptor, InvalidDescriptorEqualsNothing) {
    YKOpticsDescriptor noModel(*photoProperties(nullptr, NSString::make("1")));
    EXPECT_FALSE(noModel.valid());
    EXPECT_FALSE(noModel.signature());
    // Even the same object compares unequal while it is invalid, so isEqual must not take a
    // shortcut for identical addresses.
    EXPECT_FALSE(noModel.isEqual(noModel));
    YKOpticsDescriptor a(*photoProperties("Body 5", NSString::make("1")));
    YKOpticsDescriptor b(*photoProperties("Body 5", NSString::make("1")));
    EXPECT_TRUE(a.isEqual(b));
    EXPECT_FALSE(noModel.isEqual(a));
}

TEST(YKOpticsDescriptor, PropertyListKeepsSignatureAndIdentifier) {
    YKOpticsDescriptor a(*photoProperties("Body 5", NSString::make("99")));
    // The round trip goes through the property list alone; the photo's metadata is not available
    // to the second descriptor.
    YKOpticsDescriptor back(a.propertyList());
    EXPECT_EQ(back.signature(), a.signature());
    EXPECT_EQ(back.identifier, a.identifier);

    // Absent or mistyped keys give no text, focal 0; nothing is recomputed.
    YKOpticsDescriptor sparse(NSPropertyListDictionary{{"bodyModel", std::int64_t(5)}, {"focal", "x"}});
    EXPECT_FALSE(sparse.bodyModel);
    EXPECT_FALSE(sparse.identifier);
    EXPECT_EQ(sparse.focal, 0);
    // Absent texts are left out when writing, while focal is written even when it is 0. The number
    // 5 given as bodyModel was dropped on reading and does not come back.
    EXPECT_EQ(sparse.propertyList(), (NSPropertyListDictionary{{"focal", 0.0}}));
}

TEST(YKOpticsDescriptor, SignatureUsesAPointInEveryLocale) {
    YKOpticsDescriptor a(*photoProperties("Body 5", NSString::make("1"), NSNumber::numberWithDouble(50.5)));
    // A null locale only asks for the current setting. The answer is copied into a string because
    // the next setlocale call may overwrite the returned buffer.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // setlocale returns null where the German locale is not installed; the comma check is then
    // skipped and only the check below runs.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        EXPECT_NE(a.signatureSource().find("50.500"), std::string::npos);
        std::setlocale(LC_ALL, previous.c_str());
    }
    EXPECT_NE(a.signatureSource().find("50.500"), std::string::npos);
}

TEST(YKOpticsDescriptor, UnreadableFilesGiveNothing) {
    EXPECT_FALSE(YKOpticsDescriptor::opticsDescriptorWithImageFile("/nonexistent/photo.jpg"));
    // Twelve readable bytes that are no image: decoding has to end in an empty result, not in an
    // exception.
    const std::uint8_t junk[] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    EXPECT_FALSE(YKOpticsDescriptor::opticsDescriptorWithImageData(junk));
}

TEST(YKOpticsDescriptor, MachineAddressFromTheFirstWiredInterface) {
    // The new UUID in the name keeps simultaneous runs out of each other's directories. The tree
    // has the layout of Linux sysfs, with one directory per interface holding its type and address
    // files.
    const fs::path root = fs::temp_directory_path() / ("velora-net-" + yk_stringWithNewUUID());
    writeFile(root / "lo/type", "772");
    writeFile(root / "lo/address", "00:00:00:00:00:00");
    writeFile(root / "br0/type", "1");
    writeFile(root / "br0/address", "02:42:ac:11:00:02");
    writeFile(root / "eth0/type", "1");
    writeFile(root / "eth0/address", "00:1a:2b:3c:4d:5e");
    // br0 and eth0 have the same type, and br0 comes first by name. The device entry, which sysfs
    // gives to interfaces backed by hardware, is what lets eth0 win.
    fs::create_directories(root / "eth0/device");
    auto address = YKGetPrimaryMACAddress(root);
    ASSERT_TRUE(address);
    // The first and last bytes are enough to tell the candidates apart: eth0 has 00 and 5e, br0
    // has 02 and 02, and lo has 00 and 00.
    EXPECT_EQ((*address)[0], 0x00);
    EXPECT_EQ((*address)[5], 0x5e);
    EXPECT_NE(YKMachineSerialText(root), "0 0 0 0 0 0");

    // Without eth0 the search falls back to br0. The lo directory is still there, and its address
    // of zeros must not be taken instead.
    fs::remove_all(root / "eth0");
    EXPECT_EQ((*YKGetPrimaryMACAddress(root))[0], 0x02); // only a virtual one left
    fs::remove_all(root);
    // With the whole directory gone there is no address, and the serial text falls back to six
    // zeros rather than being empty.
    EXPECT_FALSE(YKGetPrimaryMACAddress(root));
    EXPECT_EQ(YKMachineSerialText(root), "0 0 0 0 0 0");
}
