// Writes the fuzz seeds with the program's own writers: fuzz_seed_writer <fuzz/corpus folder>.
// Run it again after a format changes; the files it writes are committed.
#include "NSArray.h"
#include "NSData.h"
#include "NSDictionary.h"
#include "NSKeyedArchiver.h"
#include "NSNumber.h"
#include "NSPropertyListValue.h"
#include "NSArchiver.h"
#include "NSData+PaxBase.h"
#include "NSData+YKBase.h"
#include "NSSet.h"
#include "NSString.h"
#include "PMMorpher.h"
#include "PMTexture.h"
#include "YKAlgebricChannel.h"
#include "YKChannelArray.h"
#include "YKConstantChannel.h"
#include "YKExpr.h"
#include "YKKeyFramedChannel.h"
#include "YKTime.h"
#include "YKTimeRange.h"
#include "YKTimebase.h"
#include "YKTimedBoolean.h"
#include "engine_archived_classes.h"

#include <cstring>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
// Empty until main fills it in from the command line. All the writers reach it through write(), so
// main must set it before it calls any of them; an empty path would put the seeds under the
// working directory.
fs::path corpusFolder;

// Puts one seed at corpusFolder/target/name, making the folders that do not exist yet. Opening the
// stream truncates a file of the same name, so a new run replaces a seed, while files whose names
// are no longer written stay where they are.
void write(const std::string& target, const std::string& name, const void* bytes, std::size_t length) {
    const fs::path folder = corpusFolder / target;
    fs::create_directories(folder);
    // Binary mode keeps newline bytes as given. The stream is a temporary, so the file is flushed
    // and closed by the end of this statement.
    std::ofstream(folder / name, std::ios::binary).write(static_cast<const char*>(bytes), std::streamsize(length));
}
// The length comes from the string itself, so a serialized form may hold NUL bytes. A literal
// passed directly is converted first and would end at its first NUL.
void write(const std::string& target, const std::string& name, const std::string& bytes) {
    write(target, name, bytes.data(), bytes.size());
}
void write(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes) {
    write(target, name, bytes.data(), bytes.size());
}

// Built to nest: an array holding a number, a dictionary and raw bytes. The same bytes seed two
// targets, as a keyed archive for one and as a plain binary property list for the other.
std::vector<uint8_t> smallKeyedArchive() {
    auto dictionary = std::make_shared<NSDictionary>();
    dictionary->setObject(NSString::make("value"), "key");
    dictionary->setObject(NSNumber::numberWithDouble(0.5), "real");
    auto array = std::make_shared<NSArray>(std::vector<NSObjectPtr>{NSNumber::numberWithInt(7), dictionary,
                                                                      NSData::make({1, 2, 3})});
    return NSKeyedArchiver::archivedDataWithRootObject(array);
}

void writePropertyLists() {
    // One value of each kind, including an array inside an array and bytes at both ends of the
    // range (0 and 255). The date is a whole number of seconds, which the XML form can hold
    // without loss.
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
// Gives a fresh object on each call, used for both the keyed and the typed-stream seeds, so the
// two archive forms start from the same content.
std::shared_ptr<YKChannelArray> channelArray() {
    auto array = std::make_shared<YKChannelArray>();
    array->addChannel(YKChannel::channelWithName<YKConstantChannel>("constant", 1.5f, 2));
    auto algebraic = std::make_shared<YKAlgebricChannel>("algebraic");
    algebraic->setExpression("sin(t)*2+x");
    array->addChannel(algebraic);
    // The group must exist before a channel is put in it: the 0 that ends the next call is the
    // index of this first group.
    array->addGroupWithName("group");
    array->addChannelToGroup(YKChannel::channelWithName<YKConstantChannel>("grouped", -3, 0), 0);
    return array;
}

void writeKeyedArchives() {
    write("keyed_archive", "collections.bplist", smallKeyedArchive());
    auto set = std::make_shared<NSSet>(std::vector<NSObjectPtr>{NSString::make("a"), NSNumber::numberWithBool(true)});
    write("keyed_archive", "set.bplist", NSKeyedArchiver::archivedDataWithRootObject(set));

    // YKTimeValueMake takes the scale first, then the value: the range runs from 60/600 = 0.1 s to
    // 1200/600 = 2 s, and the timebase has a period of 1/30 s.
    auto times = NSArray::make({YKTime::timeWithSeconds(1.25f),
                                YKTimeRange::timeRangeWithStartEnd(YKTimeValueMake(600, 60), YKTimeValueMake(600, 1200)),
                                YKTimebase::timebaseWithPeriod(YKTimeValueMake(30, 1)),
                                std::make_shared<YKTimedBoolean>(true)});
    write("keyed_archive", "times.bplist", NSKeyedArchiver::archivedDataWithRootObject(times));

    auto keyframed = YKChannel::channelWithName<YKKeyFramedChannel>("keyed", 1, 0);
    keyframed->setValueForKeyframe(2, *YKTime::timeWithSeconds(1));
    keyframed->setValueForKeyframe(-1, *YKTime::timeWithSeconds(2.5f));
    write("keyed_archive", "keyframed-channel.bplist", NSKeyedArchiver::archivedDataWithRootObject(keyframed));
    write("keyed_archive", "channel-array.bplist", NSKeyedArchiver::archivedDataWithRootObject(channelArray()));

    auto texture = std::make_shared<PMTexture>();
    texture->setFilename("face.jpg");
    texture->setAttachment(NSString::make("note"), "key");
    write("keyed_archive", "texture.bplist", NSKeyedArchiver::archivedDataWithRootObject(texture));
    write("keyed_archive", "morpher.bplist", NSKeyedArchiver::archivedDataWithRootObject(std::make_shared<PMMorpher>()));
}

void writeTypedStreams() {
    write("typed_stream", "channel-array.typedstream", NSArchiver::archivedDataWithRootObject(channelArray()));
    // No key is set on this channel, so the seed covers the empty case; the keyed archive of the
    // same class has two keys.
    write("typed_stream", "keyframed-channel.typedstream",
          NSArchiver::archivedDataWithRootObject(std::make_shared<YKKeyFramedChannel>()));
    write("typed_stream", "string.typedstream", NSArchiver::archivedDataWithRootObject(NSString::make("face.jpg")));
    write("typed_stream", "number.typedstream", NSArchiver::archivedDataWithRootObject(NSNumber::numberWithDouble(2.5)));
}

void writeStringsTables() {
    // The doubled backslashes leave the escapes as text in the file, for the reader to decode. The
    // entries cover an escape, a key without a value, both comment styles, an unquoted key with
    // quotes inside its value, and a surrogate pair: D83D and DE00 join to U+1F600.
    write("strings_table", "translate.strings",
          "/* Menu titles */\n\"Open\" = \"Open\\u2026\";\n\"Quit\";\n// line comment\nbare_key = \"a \\\"quoted\\\" "
          "value\\n\";\n\"emoji\" = \"\\UD83D\\UDE00\";\n");
    // Starts with the UTF-8 byte order mark. The escaped quote after it also ends the last hex
    // escape; a hex digit placed there would be taken into it.
    write("strings_table", "bom.strings", "\xEF\xBB\xBF\"key\" = \"value\";");
}

void writeDataCodecs() {
    // The phrase is repeated so that deflate has earlier text to refer back to.
    const std::string text = "a morph between two faces, a morph between two faces, a morph between two faces";
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // The first byte of each seed numbers the codec and the encoded payload follows, so these
    // numbers must stay in step with the target that reads them.
    auto tagged = [](uint8_t codec, const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> out{codec};
        out.insert(out.end(), payload.begin(), payload.end());
        return out;
    };
    write("data_codecs", "gzip", tagged(0, yk_gzipDeflate(bytes)));
    write("data_codecs", "cobs", tagged(1, yk_encodeCOBS(bytes)));
    write("data_codecs", "cipher", tagged(2, yk_encryptedDataWithPassword(bytes, "password").value()));
    write("data_codecs", "scrambled", tagged(3, yk_encryptedDataWithKey(bytes, 0x5a)));
}

// Stores each expression as the printer writes it after parsing. The index advances whatever the
// outcome, so the seeds keep the names expression-0 to expression-4.
void writeExpressions() {
    int index = 0;
    for (const char* text : {"x+1", "sin(x)*cos(y)", "-(x-y)/2", "sqrt(abs(x))^3", "((x+1)*(y-2))/(x*x+1)"}) {
        YKExprNode node;
        int16_t error = 0;
        YKExprParse(node, text, static_cast<int16_t>(std::strlen(text)), error);
        std::string printed;
        if (error == 0)
            YKExprPrint(node, printed);
        // A text that fails to parse, or prints as nothing, is stored as it was written, so the
        // seed is never empty.
        write("expression", "expression-" + std::to_string(index++), printed.empty() ? std::string(text) : printed);
    }
}

void writeLandmarks() {
    // A render size of 100 x 80 and a closed square path moved a little, then one free point.
    std::vector<uint8_t> bytes{99, 79};
    // Appends one pair in the layout the landmarks target reads: four floats in the order source
    // x, y, target x, y, then the flag byte, 17 bytes in all. Both sides copy raw floats, so the
    // byte order is that of the machine.
    auto add = [&bytes](float sx, float sy, float tx, float ty, uint8_t flags) {
        for (float value : {sx, sy, tx, ty}) {
            uint8_t raw[sizeof value];
            std::memcpy(raw, &value, sizeof value);
            bytes.insert(bytes.end(), raw, raw + sizeof value);
        }
        bytes.push_back(flags);
    };
    add(0.2f, 0.2f, 0.25f, 0.2f, 1);
    add(0.8f, 0.2f, 0.8f, 0.25f, 0);
    add(0.8f, 0.8f, 0.75f, 0.8f, 0);
    add(0.2f, 0.8f, 0.2f, 0.75f, 0);
    // Repeats the first corner with the closing flag to end the path; the next pair carries flag 1
    // and so begins a path of its own. With the two size bytes the six pairs make 2 + 6 x 17 = 104
    // bytes.
    add(0.2f, 0.2f, 0.25f, 0.2f, 2);
    add(0.5f, 0.5f, 0.55f, 0.45f, 1);
    write("landmarks", "closed-square.landmarks", bytes);
}
} // namespace

// What the curve editor puts on the clipboard: a keyframed channel with shaped keys, and a channel of another
// kind under the same type, which a paste must refuse.
void writeChannelPastes() {
    auto keyframed = YKChannel::channelWithName<YKKeyFramedChannel>("blend", 0, 1);
    keyframed->setValueHermiteValueForKeyframe(0.5f, yk_hermiteDataWithTCB(0.25f, -0.5f, 1), *YKTime::timeWithSeconds(0.4f));
    keyframed->setValueForKeyframe(1, *YKTime::timeWithSeconds(1));
    keyframed->setRepeatMode(YKRepeatPingPong);
    // Taken after the keys and the repeat mode are set, so that the pasted form is made from the
    // finished channel.
    write("channel_paste", "keyframed-channel.bplist", keyframed->pasteboardData());
    write("channel_paste", "constant-channel.bplist",
          NSKeyedArchiver::archivedDataWithRootObject(YKChannel::channelWithName<YKConstantChannel>("c", 2, 0)));
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <fuzz/corpus folder>\n", argv[0]);
        return 2;
    }
    corpusFolder = argv[1];
    // Comes before the writers, just as the keyed_archive target registers these classes before
    // its first input.
    registerEngineArchivedClasses();
    writePropertyLists();
    writeKeyedArchives();
    writeTypedStreams();
    writeStringsTables();
    writeDataCodecs();
    writeExpressions();
    writeLandmarks();
    writeChannelPastes();
    return 0;
}
