/*
 * Compares a timed boolean, a yes/no value over the whole time line kept as ascending half-open
 * pieces, with a plain table of samples at half-second steps. Random settings are applied to both,
 * the merges are run on the pieces and the logic on the samples, and the results must agree. The
 * same comparison checks the rules the pieces keep: full coverage, no empty piece, and neighbours
 * of different value. Hand-written archives then reach states the setters do not produce, such as
 * gaps, overlaps or no pieces.
 */
#include "YKTimedBoolean.h"

#include "ArchiveForgery.h"
#include "NSArray.h"
#include "NSDictionary.h"
#include "NSException.h"
#include "NSNumber.h"
#include "YKTime.h"
#include "TimeAssertions.h"

#include <gtest/gtest.h>

#include <random>

namespace {

_YKTimeValue sec(int64_t s) {
    return tv(s, 1);
}

/// The reference: the value at every half second of [-1 s, kSpan + 1 s), plus the two infinities.
constexpr int kSpan = 20;
struct Reference {
    // Index i stands for (i - 2) / 2 seconds: 0 is -1 s, 2 is 0 s and 43, the last, is 20.5 s. The
    // random settings use whole-second bounds from 0 to 20, so half-second steps test each bound
    // and the middle of each second.
    std::vector<bool> samples = std::vector<bool>(2 * (kSpan + 2), false);
    bool atMinusInfinity = false; // the value of everything before -1 s

    static _YKTimeValue sampleTime(size_t i) { return tv(int64_t(i) - 2, 2); }
    // Half-open: set(1, 2, true) writes 1 s and 1.5 s but not 2 s. With from equal to or above to,
    // nothing is written.
    void set(int from, int to, bool value) {
        for (size_t i = 0; i < samples.size(); ++i) {
            _YKTimeValue t = sampleTime(i);
            if (YKT_GTE(t, sec(from)) && YKT_LT(t, sec(to)))
                samples[i] = value;
        }
    }
};

// Must stay void, because a failing ASSERT leaves by a plain return. That ends this function and
// not its caller, which has to ask HasFatalFailure to stop.
void expectMatches(const YKTimedBoolean& got, const Reference& want, const std::string& what) {
    for (size_t i = 0; i < want.samples.size(); ++i)
        ASSERT_EQ(got.valueAtTime(Reference::sampleTime(i)), bool(want.samples[i]))
            << what << " at " << YKTimeValueGetSeconds(Reference::sampleTime(i)) << " s: " << got.description();
    EXPECT_EQ(got.valueAtTime(YKTimeValueNegativeInfinity), want.atMinusInfinity) << what;
    // Even if the last piece is YES, its end at +Inf lies outside it, so this lookup finds no
    // piece and reads NO.
    EXPECT_FALSE(got.valueAtTime(YKTimeValuePositiveInfinity)) << "the end is exclusive";
    // The invariants: full coverage, ascending, no empty pieces, no equal neighbours.
    const auto& pieces = got.ranges();
    ASSERT_FALSE(pieces.empty());
    EXPECT_EQ(pieces.front().start.special, YKTimeSpecialNegativeInfinity) << what;
    EXPECT_EQ(pieces.back().end.special, YKTimeSpecialPositiveInfinity) << what;
    for (size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_TRUE(YKT_LT(pieces[i].start, pieces[i].end)) << what;
        if (i > 0) {
            // A smaller end would leave a gap, a larger one an overlap. Together with the checks
            // on the outer ends and on unequal values, this leaves just one possible list for a
            // given course of values.
            EXPECT_TRUE(YKT_EQ(pieces[i - 1].end, pieces[i].start)) << what << ": gap or overlap";
            EXPECT_NE(pieces[i - 1].value, pieces[i].value) << what << ": neighbours not joined";
        }
    }
}

/// A random timed boolean over [0, kSpan) built by a few random settings, with its reference.
std::pair<std::shared_ptr<YKTimedBoolean>, Reference> randomTimedBoolean(std::mt19937& random) {
    std::uniform_int_distribution<int> bound(0, kSpan), count(0, 6), coin(0, 1);
    bool initial = coin(random);
    auto result = YKTimedBoolean::timedBooleanWithValue(initial);
    Reference reference;
    reference.atMinusInfinity = initial;
    reference.set(-1000, 1000, initial);
    for (int n = count(random); n > 0; --n) {
        int a = bound(random), b = bound(random);
        if (a > b)
            std::swap(a, b);
        bool value = coin(random);
        result->setValue(value, sec(a), sec(b));
        reference.set(a, b, value);
    }
    return {result, reference};
}

} // namespace

TEST(YKTimedBoolean, SettingSplitsAndJoinsPieces) {
    auto tb = YKTimedBoolean::timedBooleanWithValue(false);
    tb->setValue(true, sec(1), sec(2));
    ASSERT_EQ(tb->ranges().size(), 3u);
    EXPECT_TRUE(tb->valueAtTime(sec(1)));
    EXPECT_FALSE(tb->valueAtTime(sec(2)));
    EXPECT_FALSE(tb->valueAtTime(tv(999, 1000)));
    // The new interval touches the old YES piece, so the two join into [1, 3) and the count stays
    // at three instead of growing to four.
    tb->setValue(true, sec(2), sec(3));
    ASSERT_EQ(tb->ranges().size(), 3u);
    EXPECT_TIME(tb->ranges()[1].start, sec(1));
    EXPECT_TIME(tb->ranges()[1].end, sec(3));

    auto yes = tb->timeRangesForValue(true);
    ASSERT_EQ(yes.size(), 1u);
    EXPECT_EQ(yes[0]->description(), "[1.000000s, 3.000000s]");
    EXPECT_EQ(tb->timeRangesForValue(false).size(), 2u);
    EXPECT_TRUE(tb->valueAtTime(YKTimeValueNegativeInfinity) == false);

    tb->setValueFrom(true, sec(10));
    EXPECT_TRUE(tb->valueAtTime(tv(1000000, 1)));
    tb->setValueTo(true, sec(-5));
    EXPECT_TRUE(tb->valueAtTime(YKTimeValueNegativeInfinity));
    // By now the value is YES before -5, on [1, 3) and from 10. The list clears [0, 20) and [-100,
    // -50), given out of time order, so -10 lies between the cleared stretches and keeps its YES.
    tb->setValue(false, {YKTimeRange::timeRangeWithStartEnd(sec(0), sec(20)),
                         YKTimeRange::timeRangeWithStartEnd(sec(-100), sec(-50))});
    EXPECT_FALSE(tb->valueAtTime(sec(19)));
    EXPECT_FALSE(tb->valueAtTime(sec(-60)));
    EXPECT_TRUE(tb->valueAtTime(sec(-10)));

    tb->setValue(false);
    ASSERT_EQ(tb->ranges().size(), 1u);
    EXPECT_EQ(tb->description().substr(tb->description().find(':')), ": NO [-Inf, +Inf]");
}

TEST(YKTimedBoolean, CombinationsWithOneStretch) {
    auto stretch = YKTimedBoolean::timedBooleanWithValue(false);
    stretch->setValue(true, sec(5), sec(6));

    auto base = YKTimedBoolean::timedBooleanWithValue(false);
    base->setValue(true, sec(0), sec(10));

    auto unioned = base->copy();
    unioned->setValue(false, sec(4), sec(7));
    unioned->unionWith(stretch.get());
    EXPECT_FALSE(unioned->valueAtTime(tv(45, 10)));
    EXPECT_TRUE(unioned->valueAtTime(tv(55, 10)));
    EXPECT_TRUE(unioned->valueAtTime(sec(2)));

    auto intersected = base->copy();
    intersected->intersectWith(stretch.get());
    EXPECT_FALSE(intersected->valueAtTime(sec(2)));
    EXPECT_TRUE(intersected->valueAtTime(sec(5)));
    // Outside [5, 6) the result is NO, so base's old bounds at 0 and 10 must vanish by joining;
    // kept, they would make five pieces.
    EXPECT_EQ(intersected->ranges().size(), 3u);

    auto all = YKTimedBoolean::timedBooleanWithValue(true);
    auto subtracted = all->timeBooleanBySubtracting(base.get());
    EXPECT_FALSE(subtracted->valueAtTime(sec(3)));
    EXPECT_TRUE(subtracted->valueAtTime(sec(10)));
    EXPECT_EQ(all->ranges().size(), 1u) << "the receiver keeps its pieces";

    // With no operands each combination returns the value that changes nothing when combined: NO
    // for or, YES for and.
    EXPECT_FALSE(YKTimedBoolean::orCombinationOf({})->valueAtTime(sec(0)));
    EXPECT_TRUE(YKTimedBoolean::andCombinationOf({})->valueAtTime(sec(0)));

    try {
        base->intersectWith(nullptr);
        FAIL();
    } catch (const NSException& e) {
        EXPECT_EQ(e.reason(), "another == nil");
    }
    EXPECT_THROW(base->unionWith(nullptr), NSException);
    try {
        base->timeBooleanBySubtracting(nullptr);
        FAIL();
    } catch (const NSException& e) {
        EXPECT_EQ(e.reason(), "tb==nil");
    }
}

TEST(YKTimedBoolean, MergesAgreeWithBruteForceOnRandomRanges) {
    std::mt19937 random(20261212);
    for (int round = 0; round < 300; ++round) {
        auto [a, refA] = randomTimedBoolean(random);
        auto [b, refB] = randomTimedBoolean(random);
        SCOPED_TRACE(a->description() + " with " + b->description());
        expectMatches(*a, refA, "set");

        // intersectWith and unionWith change their receiver, so copies are merged and a stays
        // usable. timeBooleanBySubtracting returns a new object, and a is compared with its own
        // reference again afterwards.
        auto both = a->copy();
        both->intersectWith(b.get());
        auto either = a->copy();
        either->unionWith(b.get());
        auto without = a->timeBooleanBySubtracting(b.get());
        Reference refAnd = refA, refOr = refA, refWithout = refA;
        for (size_t i = 0; i < refA.samples.size(); ++i) {
            refAnd.samples[i] = refA.samples[i] && refB.samples[i];
            refOr.samples[i] = refA.samples[i] || refB.samples[i];
            refWithout.samples[i] = refA.samples[i] && !refB.samples[i];
        }
        refAnd.atMinusInfinity = refA.atMinusInfinity && refB.atMinusInfinity;
        refOr.atMinusInfinity = refA.atMinusInfinity || refB.atMinusInfinity;
        refWithout.atMinusInfinity = refA.atMinusInfinity && !refB.atMinusInfinity;
        expectMatches(*both, refAnd, "AND");
        expectMatches(*either, refOr, "OR");
        expectMatches(*without, refWithout, "subtract");
        expectMatches(*a, refA, "receiver after subtract");

        auto c = randomTimedBoolean(random);
        auto anyOf = YKTimedBoolean::orCombinationOf({a, b, c.first});
        auto allOf = YKTimedBoolean::andCombinationOf({a, b, c.first});
        Reference refAny = refOr, refAll = refAnd;
        for (size_t i = 0; i < refA.samples.size(); ++i) {
            refAny.samples[i] = refOr.samples[i] || c.second.samples[i];
            refAll.samples[i] = refAnd.samples[i] && c.second.samples[i];
        }
        refAny.atMinusInfinity = refOr.atMinusInfinity || c.second.atMinusInfinity;
        refAll.atMinusInfinity = refAnd.atMinusInfinity && c.second.atMinusInfinity;
        expectMatches(*anyOf, refAny, "or-combination");
        expectMatches(*allOf, refAll, "and-combination");
        // A fatal failure inside expectMatches has ended that call alone; without this check the
        // rest of the 300 rounds would run and bury the first report.
        if (testing::Test::HasFatalFailure())
            return;
    }
}

TEST(YKTimedBoolean, MergeLeavesUnorderedAndEmptyIntervalsAlone) {
    auto tb = YKTimedBoolean::timedBooleanWithValue(false);
    // The three settings are a reversed, an empty and an undefined interval. None contains a time,
    // so the single initial piece stays whole.
    tb->setValue(true, sec(3), sec(1));
    tb->setValue(true, sec(2), sec(2));
    tb->setValue(true, YKTimeValueUndefined, sec(4));
    EXPECT_EQ(tb->ranges().size(), 1u);
    EXPECT_FALSE(tb->valueAtTime(sec(2)));

    // setValue treats an empty list differently: in the archive test below, the interval it is
    // given becomes the first piece.
    std::vector<_range> empty;
    YKTimedBooleanMergeRange(empty, {sec(0), sec(1), true}, YKTimedBooleanMergeOr);
    EXPECT_TRUE(empty.empty()) << "a merge never adds pieces where there were none";
}

namespace {

/// A timed-boolean archive with the given pieces written as stored dictionaries.
std::vector<uint8_t> piecesArchive(const std::vector<_range>& pieces) {
    return forgeArchive("YKTimedBoolean", [=](NSCoder& c) {
        std::vector<std::shared_ptr<NSDictionary>> entries;
        for (const _range& piece : pieces) {
            auto entry = NSDictionary::make();
            entry->setObject(YKTime::timeWithTimeValue(piece.start), "start");
            entry->setObject(YKTime::timeWithTimeValue(piece.end), "stop");
            entry->setObject(NSNumber::numberWithBool(piece.value), "value");
            entries.push_back(entry);
        }
        c.encodeArray(entries, "YKTimedBoolean_ranges");
    });
}

std::shared_ptr<YKTimedBoolean> readPieces(const std::vector<_range>& pieces) {
    return NSKeyedUnarchiver::unarchiveObjectOfClassWithData<YKTimedBoolean>(piecesArchive(pieces));
}

} // namespace

TEST(YKTimedBoolean, ArchiveRoundTripAndStrictReader) {
    auto tb = YKTimedBoolean::timedBooleanWithValue(false);
    tb->setValue(true, sec(1), tv(7, 2));
    auto back = roundTrip(tb);
    ASSERT_EQ(back->ranges().size(), 3u);
    EXPECT_TIME(back->ranges()[1].end, tv(7, 2));
    EXPECT_TRUE(back->valueAtTime(sec(3)));
    EXPECT_EQ(back->ranges()[0].start.special, YKTimeSpecialNegativeInfinity);

    // Gaps are kept as stored: a time in no piece reads NO.
    auto gappy = readPieces({{sec(0), sec(1), true}, {sec(2), sec(3), true}});
    EXPECT_TRUE(gappy->valueAtTime(sec(2)));
    EXPECT_FALSE(gappy->valueAtTime(tv(3, 2)));

    auto empty = readPieces({});
    EXPECT_TRUE(empty->ranges().empty());
    EXPECT_FALSE(empty->valueAtTime(sec(0)));
    empty->setValue(true, sec(1), sec(2));
    ASSERT_EQ(empty->ranges().size(), 1u) << "the interval becomes the only piece";
    EXPECT_TRUE(empty->valueAtTime(sec(1)));

    // A stored piece must have its start before its end and may not begin before the previous
    // piece ends. The row with [0, 2) and [1, 3) fails because 1 < 2; a gap, as read above, is
    // allowed.
    const std::vector<std::vector<_range>> refused = {
        {{sec(2), sec(3), true}, {sec(0), sec(1), false}}, // unsorted
        {{sec(0), sec(2), true}, {sec(1), sec(3), false}}, // overlapping
        {{sec(0), sec(2), true}, {sec(0), sec(2), true}},  // duplicate
        {{sec(1), sec(1), true}},                          // empty
        {{sec(2), sec(1), true}},                          // reversed
        {{YKTimeValueUndefined, sec(1), true}},            // unordered bound
    };
    for (const auto& pieces : refused) {
        try {
            readPieces(pieces);
            ADD_FAILURE() << "accepted " << pieces.size() << " bad pieces starting at "
                          << YKTimeValueGetSeconds(pieces[0].start);
        } catch (const NSException& e) {
            EXPECT_EQ(e.name(), NSInvalidUnarchiveOperationException);
        }
    }
    // One incomplete entry is enough to refuse the archive; the missing end is not replaced by a
    // default.
    auto missingStop = forgeArchive("YKTimedBoolean", [](NSCoder& c) {
        auto entry = NSDictionary::make();
        entry->setObject(YKTime::timeWithTimeValue(sec(0)), "start");
        entry->setObject(NSNumber::numberWithBool(true), "value");
        c.encodeArray(std::vector<std::shared_ptr<NSDictionary>>{entry}, "YKTimedBoolean_ranges");
    });
    EXPECT_THROW(NSKeyedUnarchiver::unarchiveObjectWithData(missingStop), NSException);

    SequentialCoderStub sequential;
    EXPECT_THROW(tb->encodeWithCoder(sequential), NSException);
}
