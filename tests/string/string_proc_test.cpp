/*
 * Checks the conversions that start from UTF-8 text: to UTF-16, to the local encoding, and to
 * integers and doubles. Most tests walk a table and name the current row in the trace, so a
 * failure points to its input. Refused input is recognised by the condition the failed check
 * reports, which ties these tables to the exact wording of the checks in the converters. Decoding
 * reports bad input differently: it yields '?' or an all-zero result instead of failing.
 */
#include "string_support.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using QOB::int64;
using QOB::String;
using QOB::StringProc;
using QOB::uint8;
using string_test::bytes;
using string_test::text_bytes;
using string_test::units_of;

namespace {

// The units list covers the whole room, zeros after the text included, while length stops at the
// first zero. An overlong zero followed by 'x' therefore has length 0 although 'x' was decoded.
struct DecodeCase {
    const char* name;
    std::vector<int> source;
    std::vector<int> units; // every unit of the room
    int64 length;
};

TEST (StringProcDecode, Utf8ToUtf16) {
    // Continuation bytes give their low six bits without a check of their top bits: C3 'A' becomes
    // (3 << 6) | 1 = C1. For the pair, F0 9F 98 80 is 1F600; less 10000 that leaves F600, split
    // into D800 + 3D and DC00 + 200. A cut-off or too large code becomes one '?', whereas an
    // invalid lead, or a lead in a continuation's place, zeroes the whole result, text already
    // decoded included.
    const std::vector<DecodeCase> cases = {
        {"ascii", {'a', 'b', 'c'}, {'a', 'b', 'c'}, 3},
        {"two bytes", {0xC3, 0xA9}, {0xE9, 0}, 1},
        {"three bytes", {0xE2, 0x82, 0xAC}, {0x20AC, 0, 0}, 1},
        {"surrogate pair", {0xF0, 0x9F, 0x98, 0x80}, {0xD83D, 0xDE00, 0, 0}, 2},
        {"last code point", {0xF4, 0x8F, 0xBF, 0xBF}, {0xDBFF, 0xDFFF, 0, 0}, 2},
        {"beyond unicode", {0xF4, 0x90, 0x80, 0x80}, {'?', 0, 0, 0}, 1},
        {"six-byte form", {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}, {'?', 0, 0, 0, 0, 0}, 1},
        {"cut off", {0xC3}, {'?'}, 1},
        {"cut off after text", {'a', 0xE2, 0x82}, {'a', '?', 0}, 2},
        {"ascii taken as continuation", {0xC3, 'A'}, {0xC1, 0}, 1},
        {"stray continuation opens", {0x80, 'A'}, {0x01, 0}, 1},
        {"overlong zero", {0xC0, 0x80, 'x'}, {0, 'x', 0}, 0},
        {"lone surrogate code", {0xED, 0xA0, 0x80}, {0xD800, 0, 0}, 1},
        {"invalid lead", {'a', 0xFF, 'b'}, {0, 0, 0}, 0},
        {"invalid lead FE", {0xFE}, {0}, 0},
        {"lead where continuation expected", {0xC3, 0xC3}, {0, 0}, 0},
        {"failure after a pair", {0xF0, 0x9F, 0x98, 0x80, 0xC3, 0xC3}, {0, 0, 0, 0, 0, 0}, 0},
    };
    for (const DecodeCase& i : cases) {
        SCOPED_TRACE (i.name);
        const String<char16_t> decoded = StringProc::cvt_u8s_u16s (bytes (i.source));
        // One unit per source byte is enough room, since no UTF-8 sequence yields more UTF-16
        // units than it has bytes.
        EXPECT_EQ (decoded.size (), int64 (i.source.size ()));
        EXPECT_EQ (units_of (decoded), i.units);
        EXPECT_EQ (decoded.length (), i.length);
    }
}

TEST (StringProcDecode, OnlyTheTextIsRead) {
    // Reading stops at the zero, so the FF behind it cannot wipe the result, and the room follows
    // the text length 1 rather than the source room 3.
    const String<char16_t> decoded = StringProc::cvt_u8s_u16s (bytes ({'a', 0, 0xFF}));
    EXPECT_EQ (decoded.size (), 1);
    EXPECT_EQ (units_of (decoded), (std::vector<int>{'a'}));
    EXPECT_EQ (StringProc::cvt_u8s_u16s (String<uint8> ()).size (), 0);
    EXPECT_EQ (StringProc::cvt_u8s_u16s (String<uint8> (4)).size (), 0);
}

// The process starts in the "C" locale, which passes UTF-8 through.
TEST (StringProcLocal, CLocaleGivesUtf8Again) {
    const String<char> local = StringProc::cvt_u8s_as (text_bytes ("caf\xC3\xA9/\xE4\xB8\xAD"));
    EXPECT_EQ (QOB::text_of (local), "caf\xC3\xA9/\xE4\xB8\xAD");
    // The decoder's two outcomes carry through: a cut-off sequence arrives as '?', an invalid lead
    // as an empty text.
    EXPECT_EQ (QOB::text_of (StringProc::cvt_u8s_as (bytes ({'a', 0xC3}))), "a?");
    EXPECT_TRUE (StringProc::cvt_u8s_as (bytes ({'a', 0xFF})).empty ());
}

struct IntegerCase {
    const char* text;
    int64 value;
};

TEST (StringProcNumber, IntegerOfTheWholeText) {
    // The lowest accepted value is one above the int64 minimum, because the magnitude has the same
    // limit with either sign.
    const std::vector<IntegerCase> cases = {
        {"42", 42},
        {"-42", -42},
        {"+42", 42},
        {"007", 7},
        {"-0", 0},
        {"9223372036854775807", 9223372036854775807},
        {"-9223372036854775807", -9223372036854775807},
    };
    for (const IntegerCase& i : cases) {
        SCOPED_TRACE (i.text);
        EXPECT_EQ (QOB::text_to_int64 (text_bytes (i.text)), i.value);
    }
}

// The condition is the source text of the check expected to fail, not a description of the error.
struct RefusedCase {
    std::string text;
    const char* condition;
};

// Includes the separator after the condition, so a longer condition with the same beginning does
// not match; the location that follows is left out of the comparison.
std::string failure_text (const std::string& condition) {
    return "dynamic_assert failed : " + condition + " : at ";
}

TEST (StringProcNumber, IntegerRefusals) {
    // Blanks are not skipped. A leading one fails where a digit is expected, a trailing one where
    // the text should have ended.
    const std::vector<RefusedCase> cases = {
        {"9223372036854775808", "data <= r2x"},      {"-9223372036854775808", "data <= r2x"},
        {"", "r1x.varify_number_item (top)"},        {"-", "r1x.varify_number_item (top)"},
        {" 42", "r1x.varify_number_item (top)"},     {"42 ", "rbx == r1x.varify_ending_item ()"},
        {"4.2", "rbx == r1x.varify_ending_item ()"},
    };
    for (const RefusedCase& i : cases) {
        SCOPED_TRACE (i.text);
        // An empty text still has a buffer here: the reader refuses it.
        const String<uint8> source = i.text.empty () ? String<uint8> (1) : text_bytes (i.text);
        EXPECT_THAT (string_test::failure_of ([&] () { QOB::text_to_int64 (source); }),
                     ::testing::StartsWith (failure_text (i.condition)));
    }
    // Without any room the failure comes from the String itself, before the reader looks for a
    // digit.
    EXPECT_FAILS_WITH (QOB::text_to_int64 (String<uint8> ()), "mString.size () > 0");
}

struct DoubleCase {
    const char* text;
    double value;
};

// Correctly rounded: every decimal reads as the nearest double.
TEST (StringProcNumber, DoubleOfTheWholeText) {
    // 9007199254740993 is 2^53 + 1, exactly between two doubles, and goes to the even neighbour
    // ending in 992; a tiny amount more tips it to 994. An exponent too small for a double gives
    // zero, and "nan" reads as 0.0 rather than as a NaN.
    const std::vector<DoubleCase> cases = {
        {"12", 12.0},
        {"0.1", 0.1},
        {"+2", 2.0},
        {"1", 1.0},
        {"0.5", 0.5},
        {"1e10", 1e10},
        {"1E-5", 1e-5},
        {"2.5e+3", 2500.0},
        {"007.25", 7.25},
        {"0.000", 0.0},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
        {"0.30000000000000001665334536938", 0.30000000000000001665334536938},
        {"2.2250738585072011e-308", 2.2250738585072011e-308},
        {"4.9406564584124654e-324", 4.9406564584124654e-324},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        // Halfway between two doubles beyond 19 digits: the last digit decides.
        {"9007199254740993.00000000000000000001", 9007199254740994.0},
        {"9007199254740993", 9007199254740992.0},
        {"1e-400", 0.0},
        {"inf", std::numeric_limits<double>::infinity ()},
        {"INF", std::numeric_limits<double>::infinity ()},
        {"-INF", -std::numeric_limits<double>::infinity ()},
        {"nan", 0.0},
        {"NAN", 0.0},
    };
    for (const DoubleCase& i : cases) {
        SCOPED_TRACE (i.text);
        const double parsed = QOB::text_to_double (text_bytes (i.text));
        EXPECT_EQ (parsed, i.value);
        // Zero and negative zero compare equal, so the sign needs its own check.
        EXPECT_EQ (std::signbit (parsed), std::signbit (i.value));
    }
}

TEST (StringProcNumber, DoubleSignReachesZeros) {
    // The minus must survive whichever way zero came about: written out, taken from "nan", or
    // reached by underflow.
    for (const char* i : {"-0", "-nan", "-0.0e7", "-1e-400"}) {
        SCOPED_TRACE (i);
        const double parsed = QOB::text_to_double (text_bytes (i));
        EXPECT_EQ (parsed, 0.0);
        EXPECT_TRUE (std::signbit (parsed));
    }
    EXPECT_EQ (QOB::text_to_double (text_bytes ("-0.1")), -0.1);
}

TEST (StringProcNumber, DoubleRefusals) {
    // The first letter fixes the case of the rest: after 'I' the reader wants 'N', after 'i' it
    // wants 'n'. "infinity" is read as "inf" and then fails because text remains. Digits are
    // required before the point, after it and in the exponent, whose value must also fit 32 bits,
    // which 5000000000 does not.
    const std::vector<RefusedCase> cases = {
        {"Inf", "rax == REAL ('N')"},
        {"iNF", "rax == REAL ('n')"},
        {"if", "rax == REAL ('n')"},
        {"in", "rax == REAL ('f')"},
        {"IN", "rax == REAL ('F')"},
        {"nAn", "rax == REAL ('a')"},
        {"NaN", "rax == REAL ('A')"},
        {"na", "rax == REAL ('n')"},
        {"NA", "rax == REAL ('N')"},
        {"", "r3x"},
        {"-", "r3x"},
        {".5", "r3x"},
        {" 1", "r3x"},
        {"x", "r3x"},
        {"infinity", "rbx == r1x.varify_ending_item ()"},
        {"1.5 ", "rbx == r1x.varify_ending_item ()"},
        {"1,5", "rbx == r1x.varify_ending_item ()"},
        {"5.", "r1x.varify_number_item (top)"},
        {"1e", "r1x.varify_number_item (top)"},
        {"1e+", "r1x.varify_number_item (top)"},
        {"1e5000000000", "r1x >= VAR32_MIN && r1x <= VAR32_MAX"},
    };
    for (const RefusedCase& i : cases) {
        SCOPED_TRACE (i.text);
        const String<uint8> source = i.text.empty () ? String<uint8> (1) : text_bytes (i.text);
        EXPECT_THAT (string_test::failure_of ([&] () { QOB::text_to_double (source); }),
                     ::testing::StartsWith (failure_text (i.condition)));
    }
    EXPECT_FAILS_WITH (QOB::text_to_double (String<uint8> ()), "mString.size () > 0");
}

// The parsers keep the converters as plain functions and fall back to the
// caller's default when one refuses its text.
TEST (StringProcNumber, ConvertersServeAsPlainFunctions) {
    const QOB::Function<int64 (const String<uint8>&)> to_int (&QOB::text_to_int64);
    const QOB::Function<double (const String<uint8>&)> to_double (&QOB::text_to_double);
    const QOB::Function<String<char> (const String<uint8>&)> to_local (&StringProc::cvt_u8s_as);
    int64 parsed = -1;
    // The second function runs when the first one fails. "12x" is refused after its digits, so the
    // assignment of the result never happens and 99 is stored instead of the initial -1.
    QOB::_CALL_TRY_ ([&] () { parsed = to_int.invoke (text_bytes ("12x")); }, [&] () { parsed = 99; });
    EXPECT_EQ (parsed, 99);
    EXPECT_EQ (to_double.invoke (text_bytes ("0.25")), 0.25);
    EXPECT_EQ (QOB::text_of (to_local.invoke (text_bytes ("ok"))), "ok");
}

} // namespace
