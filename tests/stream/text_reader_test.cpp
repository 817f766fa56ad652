// TextReader: characters, the attribute tables and the typed reads with their
// acceptance rules.

#include "stream_support.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

using namespace QOB;
using namespace stream_test;

namespace {

// Reads one value and returns what follows it, up to the end.
template <class V>
std::string rest_after_read (const std::string& text, V& value) {
    auto r = reader_of (text);
    r.read (value);
    std::string rest;
    // The comma reads a character before each test; the ending zero stops the loop, so a text with
    // an inner zero is reported up to it.
    for (uint8 c = 0; r.read (c), c != 0;)
        rest += char (c);
    return rest;
}

template <class V>
std::string read_failure (const std::string& text) {
    // An empty result means that the read succeeded. The reader is made inside the check, with no
    // space classes or escapes set.
    return failed_condition ([&] () {
        auto r = reader_of (text);
        V value;
        r.read (value);
    });
}

// A reader with the space classes of the module's formats.
TextReader<uint8> spaced_reader_of (const std::string& text) {
    // The text must outlive the reader.
    auto r = reader_of (text);
    // The attribute object shares its tables with the reader, so the marks set through it hold for
    // r and for the reader returned. Blank and tab form group 1, the line feed group 2.
    auto a = r.attribute ();
    a.modify_space (' ', 1);
    a.modify_space ('\t', 1);
    a.modify_space ('\n', 2);
    return r;
}

} // namespace

TEST (TextReader, ReadsEveryCharacterThenEndingItemsForever) {
    const std::string text = "ab";
    auto r = reader_of (text);
    uint8 c = 'x';
    r.read (c);
    EXPECT_EQ (c, 'a');
    r.read (c);
    EXPECT_EQ (c, 'b');
    // Reading past the end is no failure: it yields zero each time, which is how callers notice
    // the end.
    for (int i = 0; i < 3; i++) {
        r.read (c);
        EXPECT_EQ (c, 0);
    }
    EXPECT_EQ (failed_condition ([&] () { r.read (EOS); }), "");
}

TEST (TextReader, EmptyTextPassesEndAndFailsEveryValue) {
    const std::string text;
    auto r = reader_of (text);
    uint8 c = 'x';
    r.read (c);
    EXPECT_EQ (c, 0);
    EXPECT_EQ (failed_condition ([&] () { r.read (EOS); }), "");
    EXPECT_EQ (read_failure<bool> (""), "is_true || is_false");
    EXPECT_EQ (read_failure<int64> (""), "r1x.varify_number_item (top)");
    EXPECT_EQ (read_failure<double> (""), "r3x");
}

TEST (TextReader, EndCheckRejectsATrailingCharacterAndAcceptsAnInnerZero) {
    int64 value = 0;
    const std::string text = "12abc";
    auto r = reader_of (text);
    r.read (value);
    EXPECT_EQ (value, 12);
    EXPECT_EQ (failed_condition ([&] () { r.read (EOS); }), "rbx == r1x.varify_ending_item ()");
    // The length is given because the text would otherwise end at its zero. After the 7 the next
    // character is that zero, equal to the ending item, and the check cannot tell it from the real
    // end.
    const std::string inner ("7\0", 2);
    auto s = reader_of (inner);
    s.read (value);
    EXPECT_EQ (failed_condition ([&] () { s.read (EOS); }), "");
}

TEST (TextReader, SkipsOnlyAWholeByteOrderMark) {
    // A partial mark must stay unread as a whole: with two of the three bytes present, the next
    // read gives the first, 0XEF, and not what follows them.
    const struct {
        std::string text;
        uint8 next;
    } cases[] = {
        {"\xEF\xBB\xBF{", '{'}, {"\xEF\xBB{", 0XEF}, {"\xEF{", 0XEF}, {"{", '{'}, {"\xEF\xBB", 0XEF},
    };
    for (const auto& c : cases) {
        auto r = reader_of (c.text);
        r.read (BOM);
        uint8 next;
        r.read (next);
        EXPECT_EQ (next, c.next) << c.text;
    }
}

TEST (TextReader, GapSkipsSpacesOfEveryKind) {
    const std::string text = " \t\nx";
    auto r = spaced_reader_of (text);
    r.read (GAP);
    uint8 c;
    r.read (c);
    EXPECT_EQ (c, 'x');
    const std::string spaces = " \t";
    auto e = spaced_reader_of (spaces);
    e.read (GAP);
    e.read (c);
    EXPECT_EQ (c, 0);
}

TEST (TextReader, StringReadStopsBeforeASpaceOrTheEnd) {
    const std::string text = "abc def";
    auto r = spaced_reader_of (text);
    String<uint8> s;
    r.read (s);
    EXPECT_EQ (text_of (s), "abc");
    EXPECT_EQ (s.size (), 3);
    uint8 c;
    r.read (c);
    EXPECT_EQ (c, ' ');
    // A string with room keeps it; the old text is cleared.
    String<uint8> big = u8_of ("zzzzzz");
    // The size stays 6, above the length of def, so the old characters must be cleared behind the
    // new ones.
    r.read (big);
    EXPECT_EQ (text_of (big), "def");
    EXPECT_EQ (big.size (), 6);
    r.read (big);
    EXPECT_EQ (text_of (big), "");
}

TEST (TextReader, CountsCharactersUntilSpaceOrZeroWithoutMoving) {
    // The explicit 7 keeps the zero and the e in the text, so both ways of stopping, at a space
    // and at a zero, occur.
    const std::string text = std::string ("ab/cd\0e", 7);
    auto r = reader_of<char> (text);
    r.attribute ().modify_space ('/', 0);
    EXPECT_EQ (r.count_chars_until_end (), 2);
    char c;
    r.read (c);
    EXPECT_EQ (c, 'a');
    // Copied behind the a. Two reads take the copy past b and the slash, where cd is counted up to
    // the zero.
    auto copy = r;
    copy.read (c);
    copy.read (c);
    EXPECT_EQ (copy.count_chars_until_end (), 2);
    // The copy moved alone; the source still stands before the b.
    r.read (c);
    EXPECT_EQ (c, 'b');
}

TEST (TextReader, CopiesShareTheTables) {
    const std::string text = "a b";
    auto r = reader_of (text);
    auto copy = r;
    // Set through the copy and seen through the source: copies have their own positions but one
    // set of tables.
    copy.attribute ().modify_space (' ', 1);
    EXPECT_TRUE (r.attribute ().varify_space (' '));
    // Without a group, a space of whatever group matches; with one, the group must be the one it
    // was marked with.
    EXPECT_TRUE (r.attribute ().varify_space (' ', 1));
    EXPECT_FALSE (r.attribute ().varify_space (' ', 2));
    EXPECT_FALSE (r.attribute ().varify_control (' '));
    EXPECT_TRUE (r.attribute ().varify_control ('\t'));
    EXPECT_TRUE (r.attribute ().varify_control (127));
    EXPECT_FALSE (r.attribute ().varify_control ('a'));
}

TEST (TextReader, AttributeChangesAreChecked) {
    const std::string text;
    auto r = reader_of (text);
    auto a = r.attribute ();
    // Zero marks the end of a text, so it can be neither a space nor the result of an escape.
    EXPECT_EQ (failed_condition ([&] () { a.modify_space (0, 1); }), "item != varify_ending_item ()");
    a.modify_space (' ', 1);
    // An entry is set once: a second mark is refused even for another group, and so is a second
    // meaning of an escape letter.
    EXPECT_EQ (failed_condition ([&] () { a.modify_space (' ', 2); }), "!varify_space (item)");
    EXPECT_EQ (failed_condition ([&] () { a.modify_escape_r ('n', 0); }), "replacement != varify_ending_item ()");
    a.modify_escape_r ('n', '\n');
    EXPECT_EQ (a.convert_escape_r ('n'), '\n');
    EXPECT_EQ (failed_condition ([&] () { a.modify_escape_r ('n', 'x'); }),
               "mPack->mEscape[uint8 (letter)] == VAR_NONE");
    EXPECT_EQ (failed_condition ([&] () { a.convert_escape_r ('q'); }), "ix != VAR_NONE");
}

TEST (TextReader, ReadsBooleanWordsInOneCase) {
    const struct {
        std::string text;
        bool value;
    } accepted[] = {{"true", true}, {"TRUE", true}, {"false", false}, {"FALSE", false}, {"true ", true}};
    for (const auto& c : accepted) {
        bool value = !c.value;
        rest_after_read (c.text, value);
        EXPECT_EQ (value, c.value) << c.text;
    }
    // The first letter picks the case for the rest of the word: T asks for an R next, so True
    // fails at its r, and f asks for an a, so fALSE fails at its A.
    const struct {
        std::string text;
        std::string condition;
    } refused[] = {
        {"True", "letter == REAL ('R')"}, {"yes", "is_true || is_false"},  {"1", "is_true || is_false"},
        {"fALSE", "rax == REAL ('a')"},   {"tru", "letter == REAL ('e')"},
    };
    for (const auto& c : refused)
        EXPECT_EQ (read_failure<bool> (c.text), c.condition) << c.text;
}

TEST (TextReader, ReadsSignedIntegersUpToTheirLimit) {
    const struct {
        std::string text;
        int64 value;
        std::string rest;
    } accepted[] = {
        {"007", 7, ""},
        {"+12", 12, ""},
        {"-0", 0, ""},
        {"12abc", 12, "abc"},
        {"9223372036854775807", VAR64_MAX, ""},
        {"-9223372036854775807", -VAR64_MAX, ""},
        {"42 ", 42, " "},
    };
    for (const auto& c : accepted) {
        int64 value = -1;
        EXPECT_EQ (rest_after_read (c.text, value), c.rest) << c.text;
        EXPECT_EQ (value, c.value) << c.text;
    }
    // The magnitude is held to VAR64_MAX for both signs, so the lowest int64 is refused although
    // the type could hold it. A sign needs a digit after it, and leading spaces are not skipped.
    const struct {
        std::string text;
        std::string condition;
    } refused[] = {
        {"9223372036854775808", "data <= r2x"},  {"-9223372036854775808", "data <= r2x"},
        {"12345678901234567890", "data <= r2x"}, {"-", "r1x.varify_number_item (top)"},
        {"+x", "r1x.varify_number_item (top)"},  {" 1", "r1x.varify_number_item (top)"},
    };
    for (const auto& c : refused)
        EXPECT_EQ (read_failure<int64> (c.text), c.condition) << c.text;
}

TEST (TextReader, ReadsThirtyTwoBitIntegersWithinTheirRange) {
    int value = 0;
    rest_after_read ("2147483647", value);
    EXPECT_EQ (value, 2147483647);
    // Here the lowest value is accepted, because the range is checked on the wider signed value.
    rest_after_read ("-2147483648", value);
    EXPECT_EQ (value, -2147483647 - 1);
    EXPECT_EQ (read_failure<int> ("2147483648"), "r1x >= VAR32_MIN && r1x <= VAR32_MAX");
}

TEST (TextReader, ReadsTheWordsAndSignsOfRealNumbers) {
    const double inf = std::numeric_limits<double>::infinity ();
    // A nan word gives a zero that keeps its sign, and a value too small for a double does the
    // same. The word inf is complete after three letters, so infinity leaves inity.
    const struct {
        std::string text;
        double value;
        bool negative;
        std::string rest;
    } accepted[] = {
        {"inf", inf, false, ""},    {"+inf", inf, false, ""},          {"-INF", -inf, true, ""},
        {"nan", 0.0, false, ""},    {"NAN", 0.0, false, ""},           {"-nan", 0.0, true, ""},
        {"0", 0.0, false, ""},      {"000", 0.0, false, ""},           {"0.000", 0.0, false, ""},
        {"-0", 0.0, true, ""},      {"infinity", inf, false, "inity"}, {"1e-330", 0.0, false, ""},
        {"-1e-330", 0.0, true, ""}, {"12,", 12.0, false, ","},
    };
    for (const auto& c : accepted) {
        double value = 99;
        EXPECT_EQ (rest_after_read (c.text, value), c.rest) << c.text;
        EXPECT_EQ (value, c.value) << c.text;
        EXPECT_EQ (std::signbit (value), c.negative) << c.text;
    }
}

TEST (TextReader, RefusesMalformedRealNumbers) {
    // As with booleans, the first letter fixes the case. A point needs digits on both sides. Too
    // large exponents fail at different steps: 1e99999999999999999999 while its digits are added
    // up, 1e5000000000 at the 32-bit range, 1e309 when the double is packed. In the last row the
    // thirty digits of the mantissa push the value past the limit.
    const struct {
        std::string text;
        std::string condition;
    } refused[] = {
        {"Inf", "rax == REAL ('N')"},
        {"iNF", "rax == REAL ('n')"},
        {"nAN", "rax == REAL ('a')"},
        {"inX", "rax == REAL ('f')"},
        {"NaN", "rax == REAL ('A')"},
        {".5", "r3x"},
        {" 1", "r3x"},
        {"-", "r3x"},
        {"5.", "r1x.varify_number_item (top)"},
        {"1e", "r1x.varify_number_item (top)"},
        {"1e+", "r1x.varify_number_item (top)"},
        {"1e5000000000", "r1x >= VAR32_MIN && r1x <= VAR32_MAX"},
        {"1e99999999999999999999", "data <= r2x"},
        {"1e309", "words[1] != DATA (0X7FF0000000000000)"},
        {"-2e308", "words[1] != DATA (0X7FF0000000000000)"},
        {"123456789012345678901234567890e300", "words[1] != DATA (0X7FF0000000000000)"},
    };
    for (const auto& c : refused)
        EXPECT_EQ (read_failure<double> (c.text), c.condition) << c.text;
}

TEST (TextReader, RealNumbersAreCorrectlyRounded) {
    // 2.4703282292062328e-324 is just above half the smallest double and rounds up to it. The
    // halfway row is exactly 1 + 2^-53, a tie that goes to 1 as the even neighbour; in the two
    // rows after it the last digit alone decides.
    const struct {
        std::string text;
        double value;
    } cases[] = {
        {"1", 1.0},
        {"12", 12.0},
        {"0.5", 0.5},
        {"0.1", 0.1},
        {"1e10", 1e10},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"4.9406564584124654e-324", 4.9406564584124654e-324},
        {"2.4703282292062328e-324", 4.9406564584124654e-324},
        {"1e-320", 1e-320},
        {"2.2250738585072011e-308", 2.2250738585072011e-308},
        // Past the 64-bit mantissa: every digit still counts.
        {"9223372036854775808", 9223372036854775808.0},
        {"92233720368547758087", 92233720368547758087.0},
        {"0.1000000000000000055511151231257827021181583404541015625", 0.1},
        // Halfway between 1 and the next double, then just above and below.
        {"1.00000000000000011102230246251565404236316680908203125", 1.0},
        {"1.000000000000000111022302462515654042363166809082031251", 1.0000000000000002},
        {"1.000000000000000111022302462515654042363166809082031249", 1.0},
        {"000000000000000000000000000012.5", 12.5},
        {"0.0000000000000000000000000000000000000000000000000001", 1e-52},
    };
    for (const auto& c : cases) {
        double value = 0;
        EXPECT_EQ (rest_after_read (c.text, value), "") << c.text;
        EXPECT_EQ (value, c.value) << c.text;
    }
}

// Random spellings of every magnitude, against the standard parser.
TEST (TextReader, RealNumbersMatchTheStandardParser) {
    uint64_t state = 0X9E3779B97F4A7C15;
    const auto next = [&] () {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    // 17 digits are enough to identify a double, the longer forms exceed a 64-bit mantissa, and
    // the fixed form of a large double runs to 309 digits, which the 512 characters of buf hold.
    const char* formats[] = {"%.17g", "%.25e", "%.3e", "%.0f", "%.40g"};
    for (int i = 0; i < 20000; i++) {
        std::string text;
        if (i % 2 == 0) {
            const double d = std::bit_cast<double> (next () & 0X7FFFFFFFFFFFFFFF);
            if (!std::isfinite (d))
                continue;
            char buf[512];
            std::snprintf (buf, sizeof (buf), formats[next () % 5], d);
            text = buf;
        } else {
            // Up to 30 digits with a point somewhere and an exponent near the
            // ends of the range.
            const int digits = int (next () % 30) + 1;
            for (int k = 0; k < digits; k++)
                text += char ('0' + next () % 10);
            const int point = int (next () % (digits + 1));
            // A point at either end is left out because the reader wants digits on both sides:
            // 12345 with point 2 becomes 12.345, with 0 or 5 it stays whole.
            if (point < digits && point > 0)
                text.insert (std::size_t (point), ".");
            text += "e" + std::to_string (int (next () % 700) - 350);
        }
        double expected = 0;
        const auto r = std::from_chars (text.data (), text.data () + text.size (), expected);
        // from_chars reports overflow and underflow alike and leaves expected untouched, so the
        // sign of the written exponent tells them apart. An overflow must fail in the reader, an
        // underflow must read as zero.
        const bool overflow = r.ec == std::errc::result_out_of_range && text.find ('e') != std::string::npos &&
                              std::stoi (text.substr (text.find ('e') + 1)) > 0;
        double value = -1;
        const auto condition = failed_condition ([&] () { rest_after_read (text, value); });
        if (overflow) {
            EXPECT_NE (condition, "") << text;
            continue;
        }
        if (r.ec == std::errc::result_out_of_range)
            expected = 0.0;
        ASSERT_EQ (condition, "") << text;
        ASSERT_EQ (std::bit_cast<uint64_t> (value), std::bit_cast<uint64_t> (expected)) << text;
    }
}

TEST (TextReader, FloatsStayWithinTheFloatRange) {
    float value = 0;
    rest_after_read ("-inf", value);
    // Infinity passes although it lies outside VAL32_MIN to VAL32_MAX; a finite value out of that
    // range is refused rather than turned into infinity.
    EXPECT_EQ (value, -std::numeric_limits<float>::infinity ());
    rest_after_read ("0.1", value);
    EXPECT_EQ (value, 0.1f);
    rest_after_read ("3.4028234663852886e38", value);
    EXPECT_EQ (value, std::numeric_limits<float>::max ());
    EXPECT_EQ (read_failure<float> ("3.5e38"), "r1x >= VAL32_MIN && r1x <= VAL32_MAX");
    EXPECT_EQ (read_failure<float> ("-3.5e38"), "r1x >= VAL32_MIN && r1x <= VAL32_MAX");
}
