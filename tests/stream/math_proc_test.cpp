// The numeric helpers under the number texts: absolute value, reciprocal,
// flooring, the exponential series and the decimal-to-double steps.

#include "qob_math.hpp"
#include "stream_support.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

using namespace QOB;
using namespace stream_test;

namespace {

// Takes the path of a parsed number: the decimal record is turned into a binary one and then
// packed into a double. The sign is 0 for plus and -1 for minus.
double decimal (const int64& mantissa, const int64& exponent, const int64& sign = 0) {
    return MathProc::ieee754_encode (MathProc::decimal_to_binary (MathProc::RECORD ({mantissa, exponent, sign})));
}

} // namespace

TEST (MathProc, AbsoluteValueRefusesWhatHasNone) {
    EXPECT_EQ (MathProc::abs (-2.5), 2.5);
    EXPECT_EQ (MathProc::abs (int64 (-7)), 7);
    EXPECT_EQ (failed_condition ([] () { MathProc::abs (std::numeric_limits<double>::quiet_NaN ()); }),
               "ret >= _ARG1 (0)");
    // The lowest int64 has a magnitude one above VAR64_MAX, so no int64 result can be its absolute
    // value.
    EXPECT_EQ (failed_condition ([] () { MathProc::abs (-VAR64_MAX - 1); }), "ret >= _ARG1 (0)");
}

TEST (MathProc, InverseAndFloor) {
    // Zero and values too close to it give 0 instead of a huge quotient. The limit lies above
    // 1e-16 and at most at 2^-52, which is inverted to 2^52 = 4503599627370496.
    EXPECT_EQ (MathProc::inverse (0), 0.0);
    EXPECT_EQ (MathProc::inverse (1e-16), 0.0);
    EXPECT_EQ (MathProc::inverse (2.220446049250313e-16), 4503599627370496.0);
    EXPECT_EQ (MathProc::inverse (4.0), 0.25);
    // Rounds down to a multiple of the second argument, towards minus infinity: -0.5 goes to -1,
    // and 7 in steps of 5 goes to 5.
    EXPECT_EQ (MathProc::floor (-0.5, 1), -1.0);
    EXPECT_EQ (MathProc::floor (7, 5), 5.0);
    EXPECT_EQ (MathProc::floor (1e300, 1), 1e300);
    EXPECT_EQ (failed_condition ([] () { MathProc::floor (1, 0); }), "y > 0");
    for (const double x : {std::numeric_limits<double>::infinity (), -std::numeric_limits<double>::infinity (),
                           std::numeric_limits<double>::quiet_NaN ()})
        EXPECT_EQ (failed_condition ([x] () { MathProc::floor (x, 1); }), "std::isfinite (x)");
    EXPECT_EQ (MathProc::sqrt (2.25), 1.5);
}

TEST (MathStaticProc, SumsTheExponentialSeries) {
    EXPECT_EQ (MathStaticProc::static_taylor_exp (0, 5), 1.0);
    // The expected values are the sum's own last digits, not the nearest doubles to 2 and e; the
    // comparison is exact, so another order of adding can break it.
    EXPECT_EQ (MathStaticProc::static_taylor_exp (1, 0.6931471805599453), 1.9999999999999996);
    EXPECT_EQ (MathStaticProc::static_taylor_exp (1, 1), 2.7182818284590455);
    EXPECT_EQ (failed_condition ([] () { MathStaticProc::static_taylor_exp (-1, 1); }), "r1x >= 0");
    // An overflowing sum ends instead of running on.
    EXPECT_TRUE (std::isinf (MathStaticProc::static_taylor_exp (1, 1e6)));
    EXPECT_TRUE (std::isinf (MathStaticProc::static_taylor_exp (1, std::numeric_limits<double>::infinity ())));
}

TEST (MathProc, DecimalToBinaryGivesTheNearestDouble) {
    const auto one = MathProc::decimal_to_binary (MathProc::RECORD ({1, 0, 0}));
    EXPECT_EQ (one[0], 1);
    EXPECT_EQ (one[1], 0);
    const auto tenth = MathProc::decimal_to_binary (MathProc::RECORD ({1, -1, -1}));
    EXPECT_EQ (tenth[2], -1);
    EXPECT_EQ (tenth[0] % 2, 1);
    EXPECT_EQ (MathProc::ieee754_encode (tenth), -0.1);
    // The mantissa is read as unsigned, so -1 stands for 2^64 - 1 and rounds to 2^64. A zero
    // mantissa gives zero even with a huge exponent, and exponents far too small end in zero
    // instead of failing.
    const struct {
        int64 mantissa;
        int64 exponent;
        double value;
    } cases[] = {
        {1, 0, 1.0},
        {1, -1, 0.1},
        {12, 0, 12.0},
        {1, -320, 1e-320},
        {1, -400, 0.0},
        {VAR64_MAX, 0, 9223372036854775807.0},
        {-1, 0, 18446744073709551615.0},
        {17976931348623157, 292, 1.7976931348623157e308},
        {1, -2000000000, 0.0},
        {0, 999999, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ (decimal (c.mantissa, c.exponent), c.value) << c.mantissa << "e" << c.exponent;
    // signbit is needed because -0.0 compares equal to 0.0.
    EXPECT_TRUE (std::signbit (decimal (0, 0, -1)));
    EXPECT_EQ (decimal (5, 0, -1), -5.0);
    // Too large values fail in the encoding step; the exponent VAR64_MAX must not wrap round into
    // a small one.
    for (const auto& [mantissa, exponent] : {std::pair<int64, int64>{1, 309}, {1, 1000}, {2, 308}, {1, VAR64_MAX}})
        EXPECT_EQ (failed_condition ([&] () { decimal (mantissa, exponent); }), "words[1] != DATA (0X7FF0000000000000)")
            << mantissa << "e" << exponent;
}

TEST (MathProc, EncodesBinaryRecords) {
    // Each value is mantissa times 2^exponent, ties going to the even neighbour: 2^-1075 is half
    // the smallest double and becomes 0, and 2^53 + 1 becomes 2^53.
    const struct {
        int64 mantissa;
        int64 exponent;
        int64 sign;
        double value;
    } cases[] = {
        {3, -1, 0, 1.5},
        {1, -1074, 0, 4.9406564584124654e-324},
        {1, -1075, 0, 0.0},
        {5, 0, -1, -5.0},
        {(int64 (1) << 53) + 1, 0, 0, 9007199254740992.0},
        {0, 999, -1, -0.0},
        {1, -100000, 0, 0.0},
        {(int64 (1) << 53) - 1, 971, 0, std::numeric_limits<double>::max ()},
    };
    for (const auto& c : cases) {
        const auto value = MathProc::ieee754_encode (MathProc::RECORD ({c.mantissa, c.exponent, c.sign}));
        EXPECT_EQ (std::bit_cast<uint64_t> (value), std::bit_cast<uint64_t> (c.value)) << c.mantissa;
    }
    // 2^1024 and beyond would read as an infinity or a NaN.
    EXPECT_EQ (failed_condition ([] () {
                   // The exponent field holds the exponent plus 1023: 1024 gives 2047, the field's
                   // all-ones value, while 1025 gives 2048, which no longer fits its 11 bits and
                   // meets a different check.
                   MathProc::ieee754_encode (MathProc::RECORD ({1, 1024, 0}));
               }),
               "words[1] != DATA (0X7FF0000000000000)");
    EXPECT_EQ (failed_condition ([] () {
                   MathProc::ieee754_encode (MathProc::RECORD ({1, 1025, 0}));
               }),
               "(r1x[1] & ~DATA (0X7FF0000000000000)) == 0");
    EXPECT_EQ (failed_condition ([] () {
                   MathProc::ieee754_encode (MathProc::RECORD ({1, VAR64_MAX - 10, 0}));
               }),
               "(r1x[1] & ~DATA (0X7FF0000000000000)) == 0");
}
