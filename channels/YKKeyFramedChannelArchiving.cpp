// The keyed archive form of keyframed channels, also what a copied channel puts on the pasteboard.
#include "YKKeyFramedChannel.h"

#include "NSCoder.h"
#include "NSData.h"
#include "NSException.h"
#include "NSKeyedArchiver.h"
#include "NSKeyedUnarchiver.h"
#include "NSNumber.h"
#include "YKChannelSequentialCoding.h"
#include "YKDebug.h"

#include <string>

namespace {
/// How the records of an archive are laid out: the keyed form stores the first three words big-endian, the
/// sequential form keeps the record as it is in memory.
enum class RecordOrder { stored, host };

// Checks the length before calling either reader, so a bad record raises the unarchiving exception
// here rather than the readers' own size mismatch.
_TDHermiteParam recordFrom(const NSData& record, RecordOrder order) {
    if (record.length() != sizeof(_TDHermiteParam))
        NSException::raise(NSInvalidUnarchiveOperationException,
                           "keyframe record of " + std::to_string(record.length()) + " bytes, expected 36");
    return order == RecordOrder::stored ? YKHermiteParamFromStored(record.bytes().data(), record.length())
                                        : YKHermiteParamFromBytes(record.bytes());
}
} // namespace

// Writes the base channel first, then keys, values and records as parallel arrays. keySeconds_ is
// not written, because insertKeyframe derives it again on reading.
void YKKeyFramedChannel::encodeWithCoder(NSCoder& coder) const {
    // Checked before anything is written, since the loop below indexes all three lists by the key
    // count.
    if (keys_.size() != values_.size() || keys_.size() != hermiteValues_.size())
        NSException::raise("Key-value mismatch");
    YKChannel::encodeWithCoder(coder);

    const bool keyed = coder.allowsKeyedCoding();
    std::vector<std::shared_ptr<YKTime>> keys;
    std::vector<std::shared_ptr<NSNumber>> values;
    std::vector<std::shared_ptr<NSData>> records;
    for (size_t i = 0; i < keys_.size(); ++i) {
        keys.push_back(keyObject(i));
        values.push_back(NSNumber::numberWithFloat(values_[i]));
        if (keyed) {
            // This form writes zeros for the reserved floats, so only tension, bias and continuity
            // survive a keyed round trip.
            const auto stored = YKHermiteParamToStored(hermiteValues_[i]);
            records.push_back(NSData::make(std::vector<uint8_t>(stored.begin(), stored.end())));
        } else {
            // The raw 36 bytes in memory order, reserved floats included; initWithCoder reads them
            // back with RecordOrder::host.
            const auto* bytes = reinterpret_cast<const uint8_t*>(&hermiteValues_[i]);
            records.push_back(NSData::make(std::vector<uint8_t>(bytes, bytes + sizeof(_TDHermiteParam))));
        }
    }
    // Sequential items carry no names, so the order keys, values, mode, repeat, records must match
    // the reads in initWithCoder exactly.
    if (!keyed) {
        YKEncodeSequentialArray(coder, keys);
        YKEncodeSequentialArray(coder, values);
        coder.encodeInt32Value(mode_);
        coder.encodeInt32Value(repeat_);
        YKEncodeSequentialArray(coder, records);
        return;
    }
    coder.encodeArray(keys, "keys");
    coder.encodeArray(values, "values");
    coder.encodeArray(records, "hermiteValues");
    coder.encodeInt32(mode_, "mode");
    coder.encodeInt32(repeat_, "repeat");
}

// Decodes into local lists, checks them, and only then replaces the channel's keyframes. Mode,
// repeat and the base channel's part are set directly while decoding, before those checks.
void YKKeyFramedChannel::initWithCoder(NSCoder& coder) {
    YKChannel::initWithCoder(coder);
    std::vector<std::shared_ptr<YKTime>> keys;
    std::vector<std::shared_ptr<NSNumber>> values;
    std::vector<std::shared_ptr<NSData>> records;
    RecordOrder order = RecordOrder::stored;
    bool hasRecords = true;
    if (coder.allowsKeyedCoding()) {
        keys = coder.decodeArrayOfClass<YKTime>("keys");
        values = coder.decodeArrayOfClass<NSNumber>("values");
        records = coder.decodeArrayOfClass<NSData>("hermiteValues");
        mode_ = coder.decodeInt32("mode");
        repeat_ = coder.decodeInt32("repeat");
    } else {
        // Version 0 streams hold keys and values only.
        keys = YKDecodeSequentialArray<YKTime>(coder, "keyframe times");
        values = YKDecodeSequentialArray<NSNumber>(coder, "keyframe values");
        order = RecordOrder::host;
        // Such a stream has nothing further to read for this class, so mode and repeat are set to
        // the member defaults and hasRecords keeps the missing records from being logged as an
        // inconsistency.
        if (coder.versionForClassName("YKKeyFramedChannel") == 0) {
            mode_ = YKKeyFrameModeHermite;
            repeat_ = YKRepeatNone;
            hasRecords = false;
        } else {
            // Read in the order encodeWithCoder wrote them: mode, repeat, then records.
            mode_ = coder.decodeInt32Value();
            repeat_ = coder.decodeInt32Value();
            records = YKDecodeSequentialArray<NSData>(coder, "keyframe records");
        }
    }

    // Nothing from the file is trusted: keys and values must pair up and the keys must be in strictly
    // ascending order, or evaluation would read the wrong keys.
    if (keys.size() != values.size())
        NSException::raise(NSInvalidUnarchiveOperationException, "keyframed channel with " +
                                                                     std::to_string(keys.size()) + " keys and " +
                                                                     std::to_string(values.size()) + " values");
    // Equal neighbours fail as well: times 0, 1, 1 raise at index 2, because comparing 1 with 1
    // does not give -1. Unique keys matter since indexOf returns only the first match.
    for (size_t i = 1; i < keys.size(); ++i)
        if (YKTimeValueCompare(keys[i - 1]->timeValue(), keys[i]->timeValue()) != -1)
            NSException::raise(NSInvalidUnarchiveOperationException,
                               "keyframe times out of order at index " + std::to_string(i));
    std::vector<_TDHermiteParam> params;
    // The counts must match for any record to be used: three keys with two records give three
    // default records. A record of the wrong length is stricter and raises in recordFrom.
    if (hasRecords && records.size() == keys.size()) {
        for (const auto& record : records)
            params.push_back(recordFrom(*record, order));
    } else {
        // The records only shape the curve: keep the keys and values with default records.
        if (hasRecords)
            YKLogError("Inconsistent Values/Keys pairs in channel");
        params.assign(keys.size(), hermiteData());
    }

    // The keys are already sorted, so inserting at i appends each time. insertKeyframe is used
    // directly, without undo or notification, and also fills keySeconds_.
    clearKeyframes();
    for (size_t i = 0; i < keys.size(); ++i)
        insertKeyframe(i, values[i]->floatValue(), params[i], keys[i]->timeValue());
    // The snapshot of a manipulation is not part of the archive, so one left from before decoding
    // is dropped.
    savedKeys_.clear();
    savedValues_.clear();
    savedHermiteValues_.clear();
}

// The archiver takes a shared pointer to its root. A channel that no shared_ptr owns has none to
// lock, so a copy is archived in its place.
std::vector<uint8_t> YKKeyFramedChannel::pasteboardData() const {
    auto self = std::const_pointer_cast<YKKeyFramedChannel>(
        std::static_pointer_cast<const YKKeyFramedChannel>(weak_from_this().lock()));
    if (!self)
        self = channelWithChannel<YKKeyFramedChannel>(*this);
    return NSKeyedArchiver::archivedDataWithRootObject(self);
}

// A null result becomes an exception, so a caller that gets a return value can use it without a
// null check.
std::shared_ptr<YKKeyFramedChannel> YKKeyFramedChannel::channelWithPasteboardData(const std::vector<uint8_t>& data) {
    auto channel = NSKeyedUnarchiver::unarchiveObjectOfClassWithData<YKKeyFramedChannel>(data);
    if (!channel)
        NSException::raise(NSInvalidUnarchiveOperationException, "no keyframed channel on the pasteboard");
    return channel;
}
