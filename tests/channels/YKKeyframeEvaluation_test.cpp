/*
 * Checks the evaluation of a keyframe track at a given time, for the interpolation modes combined
 * with the repeat modes. A table of cases feeds one parameterized test, where evaluate() turns
 * each case's keys into the separate arrays that a track points to. Two plain tests cover the
 * index lookup and extreme times.
 */
#include "YKKeyframeEvaluation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {
struct Key {
    float time, value;
    // Defaults to an all-zero record, so cases that do not care about tension, continuity or bias
    // can leave it out.
    _TDHermiteParam param = {};
};

struct EvalCase {
    std::string name;
    std::vector<Key> keys;
    int32_t mode;
    int32_t repeat;
    float t;
    float expected;
};

float evaluate(const std::vector<Key>& keys, int32_t mode, int32_t repeat, float t) {
    // The track holds bare pointers into these vectors, so they must be filled before it is built
    // and stay alive and unresized until the evaluation returns.
    std::vector<float> times, values;
    std::vector<_TDHermiteParam> params;
    for (const Key& k : keys) {
        times.push_back(k.time);
        values.push_back(k.value);
        params.push_back(k.param);
    }
    YKKeyframeTrack track{times.data(), values.data(), params.data(), keys.size(), mode, repeat};
    return YKKeyframeTrackEvaluate(track, t);
}

const std::vector<Key> hat{{0, 0}, {0.5f, 1}, {1, 0}};
const std::vector<Key> ramp{{0, 0}, {1, 1}};
const std::vector<Key> threeKeys{{1, 2}, {2, 4}, {3, 3}};
// Tension 1 flattens the tangents. A quarter of the way from 0 to 1 the curve is then 3·0.0625 -
// 2·0.015625 = 0.15625, the value in the tension case.
const _TDHermiteParam tense = yk_hermiteDataWithTCB(1, 0, 0);

std::vector<EvalCase> cases() {
    const int32_t linear = YKKeyFrameModeLinear, hermite = YKKeyFrameModeHermite, step = YKKeyFrameModeStep;
    const int32_t none = YKRepeatNone, loop = YKRepeatLoop, pingPong = YKRepeatPingPong;
    // Expected values can be worked out by hand. For "loop after", keys at 1 and 3 span 2 s, so
    // time 4 wraps to 2, halfway from 0 to 2, giving 1. For "ping-pong backwards", 1.25 is 0.25
    // past the end and reflects to 0.75. For "loop at the end", the last time already wraps to the
    // first key, giving 0.
    std::vector<EvalCase> c{
        {"no keys", {}, hermite, loop, 3, 0},
        {"one key", {{2, 5}}, hermite, pingPong, -7, 5},
        {"one key linear", {{2, 5}}, linear, none, 9, 5},
        {"hermite ramp", ramp, hermite, none, 0.25f, 0.25f},
        {"hermite hat", hat, hermite, none, 0.25f, 0.625f},
        {"hermite hat falling", hat, hermite, none, 0.75f, 0.625f},
        {"hermite at a key", hat, hermite, none, 0.5f, 1},
        {"hermite tension", {{0, 0, tense}, {1, 1, tense}}, hermite, none, 0.25f, 0.15625f},
        {"hermite continuity", {{0, 0}, {1, 1, yk_hermiteDataWithTCB(0, 1, 0)}, {2, 0}}, hermite, none, 0.5f, 0.75f},
        {"hermite bias", {{0, 0}, {1, 1, yk_hermiteDataWithTCB(0, 0, 1)}, {2, 0}}, hermite, none, 0.5f, 0.5f},
        {"linear", threeKeys, linear, none, 2.5f, 3.5f},
        {"step before the next key", {{0, 2}, {1, 5}}, step, none, 0.999f, 2},
        {"step at the next key", {{0, 2}, {1, 5}}, step, none, 1, 5},
        {"unknown mode between keys", threeKeys, 7, none, 1.5f, 0},
        {"unknown mode before", threeKeys, 7, none, 0, 2},
        {"unknown mode after", threeKeys, 7, none, 4, 3},
        {"loop after", {{1, 0}, {3, 2}}, linear, loop, 4, 1},
        {"loop before", {{1, 0}, {3, 2}}, linear, loop, 0, 1},
        {"loop at the end", {{1, 0}, {3, 2}}, linear, loop, 3, 0},
        {"loop hermite", hat, hermite, loop, 2.25f, 0.625f},
        {"ping-pong backwards", ramp, linear, pingPong, 1.25f, 0.75f},
        {"ping-pong forwards", ramp, linear, pingPong, 2.25f, 0.25f},
        {"ping-pong before", ramp, linear, pingPong, -0.25f, 0.25f},
        {"ping-pong step", {{0, 2}, {1, 5}}, step, pingPong, 1.5f, 2},
        // The segment is looked up at the time rounded toward zero to milliseconds: just before the first
        // key that is the first key itself, so the first segment extrapolates instead of holding.
        {"millisecond lookup", ramp, linear, none, -0.0005f, -0.0005f},
        {"before the first key", ramp, linear, none, -0.002f, 0},
        // Equal first and last times: no wrap takes place and the values hold.
        {"loop over no span", {{1, 4}, {1, 4}}, linear, loop, 5, 4},
    };
    // Outside the keys the three known modes must agree: the first value, 2, holds before them and
    // the last, 3, from the last key on. The mode number in the name keeps the generated test
    // names distinct.
    for (int32_t mode : {linear, hermite, step}) {
        c.push_back({"before the first, mode " + std::to_string(mode), threeKeys, mode, none, 0.5f, 2});
        c.push_back({"at the last, mode " + std::to_string(mode), threeKeys, mode, none, 3, 3});
        c.push_back({"after the last, mode " + std::to_string(mode), threeKeys, mode, none, 50, 3});
    }
    return c;
}

class KeyframeEvaluation : public testing::TestWithParam<EvalCase> {};

TEST_P(KeyframeEvaluation, GivesTheExpectedValue) {
    const EvalCase& c = GetParam();
    // Compares with a small tolerance because the results are rounded floats, and prints the
    // readable case name on failure.
    EXPECT_NEAR(evaluate(c.keys, c.mode, c.repeat, c.t), c.expected, 1e-6f) << c.name;
}

INSTANTIATE_TEST_SUITE_P(ModesAndRepeats, KeyframeEvaluation, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<EvalCase>& info) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores here and
                             // needs unique names. "ping-pong step" becomes "ping_pong_step", so
                             // two case names must not differ in punctuation alone. The cast
                             // matters because std::isalnum is undefined for negative char values.
                             for (char ch : info.param.name)
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

TEST(KeyframeLookup, IndexPrecedingTime) {
    const float times[] = {1, 2, 3};
    EXPECT_EQ(YKKeyframeIndexPrecedingSeconds(times, 3, 0.5f), -1);
    EXPECT_EQ(YKKeyframeIndexPrecedingSeconds(times, 3, 2), 1);
    EXPECT_EQ(YKKeyframeIndexPrecedingSeconds(times, 3, 9), 2);
    // The count decides, not the array: with a count of 0 the result is -2 even though the pointer
    // is valid.
    EXPECT_EQ(YKKeyframeIndexPrecedingSeconds(times, 0, 9), -2);
}

TEST(KeyframeEvaluation, ExtremeTimesStayFinite) {
    for (int32_t repeat : {YKRepeatNone, YKRepeatLoop, YKRepeatPingPong}) {
        // Times this large far exceed what an integer count of milliseconds can hold, and wrapping
        // them must not yield infinity or NaN either.
        for (float t : {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 1e30f, -1e30f}) {
            const float v = evaluate(hat, YKKeyFrameModeHermite, repeat, t);
            EXPECT_TRUE(std::isfinite(v)) << repeat << " " << t;
        }
        // NaN compares false with everything, so it can slip past range checks; the result is left
        // open on purpose.
        const float nan = evaluate(hat, YKKeyFrameModeHermite, repeat, std::nanf(""));
        (void)nan; // any answer, but no crash and no undefined conversion
    }
}
} // namespace
