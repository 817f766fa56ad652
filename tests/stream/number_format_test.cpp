// Texts of real numbers: the layout of the fixed and exponent forms with the
// digits of the exact value rounded half up.

#include "stream_support.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

using namespace QOB;
using namespace stream_test;

namespace {

// compute_write_number fills the scratch backwards from ix and leaves ix on the first character,
// so the text is the tail of the array: for 0.5, ix goes from 256 to 253.
std::string formatted (const double& value, const int64& precision) {
    uint8 scratch[256] = {};
    const Buffer<uint8, ARGC<-5>> view (BUFFER_VIEW_TAG (), reinterpret_cast<uint8 (*)[]> (&scratch), 256);
    int64 ix = 256;
    TextWriter<uint8>::compute_write_number (value, precision, view, ix);
    return std::string (reinterpret_cast<const char*> (scratch + ix), std::size_t (256 - ix));
}

// The element type matters beyond storage: non-finite values get different texts for char and
// uint8.
template <class T, class V>
std::string written_value (const V& value) {
    auto w = writer_of<T> (64);
    w.write (value);
    return written (w);
}

// The exact decimal digits of a positive double rounded half up to precision
// digits, and the exponent of the first digit.
std::pair<std::string, int> rounded_exactly (const double& value, const int& precision) {
    // A double has at most 767 significant digits, so 801 digits give its exact value; 900
    // characters also hold the point and the exponent.
    char text[900];
    const auto end = std::to_chars (text, text + sizeof (text), value, std::chars_format::scientific, 800).ptr;
    std::string digits;
    const char* ix = text;
    for (; *ix != 'e'; ix++)
        if (*ix != '.')
            digits += *ix;
    int exponent = std::stoi (std::string (ix + 1, static_cast<const char*> (end)));
    std::string ret = digits.substr (0, std::size_t (precision));
    // The digits are exact, so the first dropped one alone decides a half-up rounding.
    if (digits[std::size_t (precision)] >= '5') {
        // Carries through trailing nines: with precision 2, 99 followed by a 9 becomes 00, k ends
        // at -1, and the result is 10 with the exponent one higher. Dropping the last zero keeps
        // the length.
        int k = precision - 1;
        for (; k >= 0 && ret[std::size_t (k)] == '9'; k--)
            ret[std::size_t (k)] = '0';
        if (k < 0) {
            ret = "1" + ret.substr (0, ret.size () - 1);
            exponent++;
        } else {
            ret[std::size_t (k)]++;
        }
    }
    return {ret, exponent};
}

double parsed (const std::string& text) {
    double ret = 0;
    std::from_chars (text.data (), text.data () + text.size (), ret);
    return ret;
}

} // namespace

TEST (NumberFormat, LaysOutTheTableOfBothPrecisions) {
    // Both columns follow one rule: the fixed form is used while the rounded leading exponent lies
    // strictly between minus and plus the precision. 1e12 is fixed with 13 digits and not with 6;
    // 999999.5 rounds up to 1000000 with 6 digits, so its exponent becomes 6 and the form changes.
    const struct {
        double value;
        std::string p13;
        std::string p6;
    } cases[] = {
        {0.0, "0", "0"},
        {-0.0, "-0", "-0"},
        {1.0, "1", "1"},
        {0.5, "0.5", "0.5"},
        {1200.0, "1200", "1200"},
        {123.456, "123.456", "123.456"},
        {3.14159265358979, "3.14159265359", "3.14159"},
        {2.0 / 3.0, "0.6666666666667", "0.666667"},
        {9.9999999999999, "10", "10"},
        {1e12, "1000000000000", "1e+12"},
        {1e13, "1e+13", "1e+13"},
        {1234567890123.5, "1234567890124", "1.23457e+12"},
        {123456789012345.0, "1.234567890123e+14", "1.23457e+14"},
        {1e-5, "0.00001", "0.00001"},
        {-2.5e-7, "-0.00000025", "-2.5e-7"},
        {1e-12, "0.000000000001", "1e-12"},
        {1.234e-12, "0.0000000000012", "1.234e-12"},
        {1e-13, "1e-13", "1e-13"},
        {0.0123456789012345, "0.0123456789012", "0.012345"},
        {std::numeric_limits<double>::max (), "1.797693134862e+308", "1.79769e+308"},
        // The exact value is 4.9406564584124654...e-324.
        {std::numeric_limits<double>::denorm_min (), "4.940656458412e-324", "4.94066e-324"},
        {4503599627370496.0, "4.50359962737e+15", "4.5036e+15"},
        // Exact digits 7.38802321004849547..., 453.475039059949148...
        {7.3880232100484955, "7.388023210048", "7.38802"},
        {453.47503905994915, "453.4750390599", "453.475"},
        {-1.5e300, "-1.5e+300", "-1.5e+300"},
        {999999.5, "999999.5", "1e+6"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ (formatted (c.value, 13), c.p13) << c.p13;
        EXPECT_EQ (formatted (c.value, 6), c.p6) << c.p6;
    }
}

TEST (NumberFormat, RoundsHalfUpOnTheExactValue) {
    // 0.125, 2.5 and 6.25 are exact ties and go up. 1234565 tells half up from half to even, which
    // would keep 1.23456.
    const struct {
        double value;
        int64 precision;
        std::string text;
    } cases[] = {
        {0.125, 2, "0.13"},
        {0.12499999999999999, 2, "0.12"},
        {2.5, 1, "3"},
        {1234565.0, 6, "1.23457e+6"},
        {1234575.0, 6, "1.23458e+6"},
        {6.25, 2, "6.3"},
        {1.5, 1, "2"},
        // 1.45 lies just below the tie, so it rounds down.
        {1.45, 2, "1.4"},
        // Below one the digits past the precision-th place are cut off.
        {0.0625, 3, "0.062"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatted (c.value, c.precision), c.text) << c.text;
}

TEST (NumberFormat, FixedTextsBelowOneKeepAtMostPrecisionPlaces) {
    EXPECT_EQ (formatted (0.000123456, 6), "0.000123");
    // The rounding to 13 digits carries through the nines before the cut at 13 places.
    EXPECT_EQ (formatted (0.0999999999999999, 13), "0.1");
    EXPECT_EQ (formatted (0.01000009, 6), "0.01");
}

TEST (NumberFormat, WritesFloatsWithSixDigits) {
    // 123456.7 has leading exponent 5 and stays fixed, 16777216 has 7 and does not.
    const struct {
        float value;
        std::string text;
    } cases[] = {
        {16777216.0f, "1.67772e+7"},
        {123456.7f, "123457"},
        {0.1f, "0.1"},
        {1.0f, "1"},
        {7.0f, "7"},
        {1.25f, "1.25"},
        {-0.5f, "-0.5"},
        {0.000123456f, "0.000123"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ (written_value<uint8> (c.value), c.text);
        auto w = writer_of (64);
        write_float_text (w, c.value);
        EXPECT_EQ (written (w), c.text);
    }
}

TEST (NumberFormat, NonFiniteValuesAreWordsInTextAndNullInJson) {
    const double inf = std::numeric_limits<double>::infinity ();
    const double nan = std::numeric_limits<double>::quiet_NaN ();
    EXPECT_EQ (written_value<char> (inf), "+inf");
    EXPECT_EQ (written_value<char> (-inf), "-inf");
    EXPECT_EQ (written_value<char> (nan), "nan");
    EXPECT_EQ (written_value<char> (-nan), "nan");
    EXPECT_EQ (written_value<char> (-std::numeric_limits<float>::infinity ()), "-inf");
    EXPECT_EQ (written_value<uint8> (inf), "null");
    EXPECT_EQ (written_value<uint8> (-inf), "null");
    EXPECT_EQ (written_value<uint8> (nan), "null");
    EXPECT_EQ (written_value<uint8> (std::numeric_limits<float>::quiet_NaN ()), "null");
    EXPECT_EQ (written_value<char> (12.5), "12.5");
}

TEST (NumberFormat, AFullTargetKeepsTheCharactersWrittenBefore) {
    auto w = writer_of (3);
    // The three places take -12, and the point is the first character without room.
    EXPECT_EQ (failed_condition ([&] () { w.write (-12.75); }), "mWrite < mStream.size ()");
    EXPECT_EQ (written (w), "-12");
}

// Random doubles of every magnitude: the text has the rounded digits of the
// exact value, in exponent form exactly when the leading digit's exponent
// reaches the precision.
TEST (NumberFormat, MatchesTheExactDigitsOfRandomValues) {
    // A fixed nonzero seed makes each run check the same values; from zero the shifts would give
    // nothing but zeros.
    uint64_t state = 0X2545F4914F6CDD1D;
    const auto next = [&] () {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 10000; i++) {
        // The mask clears the sign bit, since rounded_exactly expects positive values.
        const double value = std::bit_cast<double> (next () & 0X7FFFFFFFFFFFFFFF);
        if (!std::isfinite (value) || value == 0)
            continue;
        for (const int precision : {13, 6}) {
            const auto text = formatted (value, precision);
            const auto [digits, exponent] = rounded_exactly (value, precision);
            // The exponent is the one after rounding, so a value that carries up to the next power
            // of ten is judged by its new exponent.
            const bool exponent_form = exponent <= -precision || exponent >= precision;
            ASSERT_EQ (text.find ('e') != std::string::npos, exponent_form) << text;
            // Fixed texts below one cut their digits at the precision-th place.
            if (!exponent_form && exponent < 0)
                continue;
            // Both sides are parsed before they are compared, so dropped zeros and the place of
            // the point do not matter.
            const auto expected = digits.substr (0, 1) + "." + digits.substr (1) + "e" + std::to_string (exponent);
            ASSERT_EQ (parsed (text), parsed (expected)) << text << " " << expected;
            // No trailing zero after a point.
            const auto mantissa = text.substr (0, text.find ('e'));
            const bool pointed = mantissa.find ('.') != std::string::npos;
            // A text without a point may end in zeros, as 1200 does.
            ASSERT_FALSE (pointed && (mantissa.back () == '0' || mantissa.back () == '.')) << text;
        }
    }
}
