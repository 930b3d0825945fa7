// Writes the fuzz seeds with the program's own writers: fuzz_seed_writer <fuzz/corpus folder>.
// Run it again after a format changes; the files it writes are committed.
#include "NSArray.h"
#include "NSData.h"
#include "NSDictionary.h"
#include "NSKeyedArchiver.h"
#include "NSNumber.h"
#include "NSPropertyListValue.h"
#include "NSString.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
fs::path corpusFolder;

void write(const std::string& target, const std::string& name, const void* bytes, std::size_t length) {
    const fs::path folder = corpusFolder / target;
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary).write(static_cast<const char*>(bytes), std::streamsize(length));
}
void write(const std::string& target, const std::string& name, const std::string& bytes) {
    write(target, name, bytes.data(), bytes.size());
}
void write(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes) {
    write(target, name, bytes.data(), bytes.size());
}

std::vector<uint8_t> smallKeyedArchive() {
    auto dictionary = std::make_shared<NSDictionary>();
    dictionary->setObject(NSString::make("value"), "key");
    dictionary->setObject(NSNumber::numberWithDouble(0.5), "real");
    auto array = std::make_shared<NSArray>(std::vector<NSObjectPtr>{NSNumber::numberWithInt(7), dictionary,
                                                                      NSData::make({1, 2, 3})});
    return NSKeyedArchiver::archivedDataWithRootObject(array);
}

void writePropertyLists() {
    NSPropertyListDictionary settings{{"Flag", true},
                                      {"Count", 42},
                                      {"Scale", 1.5},
                                      {"Name", "morph"},
                                      {"Blob", NSPropertyListData{0, 1, 2, 255}},
                                      {"When", NSPropertyListDate(std::chrono::seconds(1700000000))},
                                      {"List", NSPropertyListArray{1, "two", NSPropertyListArray{3.0}}}};
    write("property_list", "settings.xml", NSPropertyListXMLFromValue(NSPropertyListValue(settings)));
    write("property_list", "keyed-archive.bplist", smallKeyedArchive());
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <fuzz/corpus folder>\n", argv[0]);
        return 2;
    }
    corpusFolder = argv[1];
    writePropertyLists();
    return 0;
}
