/*
 * Checks the conversions between local 8-bit text, UTF-16 and UTF-8. The name of the
 * character-type locale picks one of three ways: UTF-8, the built-in code page table, or the
 * runtime's own conversion. ForcedLocale sets that name for one scope, while the runtime way
 * converts with the locale of the environment, which is fixed to "C" before the first test runs.
 * The ways also differ in how they treat bad input: the table writes a question mark, the runtime
 * way gives an empty text, and a broken precondition throws.
 */
#include "codepage_support.hpp"
#include "string/codepage_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

using namespace QOB;
using codepage_test::failed_condition;
using codepage_test::ForcedLocale;
using codepage_test::local;
using codepage_test::units_of;
using codepage_test::wide;
using Units = std::vector<unsigned>;

namespace {

// The runtime's way converts with the environment's locale: make that the
// plain "C" locale, which refuses every byte above 0x7F both ways.
const bool kPlainEnvironment = (setenv ("LC_ALL", "C", 1), true);

// The three ways are told apart by what becomes of U+554A: the bytes E5 95 8A in UTF-8, B0 A1 by
// the table, and nothing from a runtime conversion in the "C" locale.
enum class Way { UTF8, TABLE, RUNTIME };

struct WayCase {
    const char* mName;
    Way mWay;
};

} // namespace

TEST (CodePageWay, IsChosenByLocaleNameAndCodeset) {
    ASSERT_TRUE (kPlainEnvironment);
    // The codeset is matched without regard to case, a hyphen inside it or a part after @, so
    // zh_SG.GB-2312@euro uses the table. The match is still a full one: 936x is not 936, and a
    // lower-case c is not the "C" locale.
    const WayCase cases[] = {
        {"C", Way::UTF8},
        {"POSIX", Way::UTF8},
        {"C.UTF-8", Way::UTF8},
        {"C.utf8", Way::UTF8},
        {"en_US.UTF-8", Way::UTF8},
        {"zh_CN.UTF-8", Way::UTF8},
        {"zh_CN.utf8@pinyin", Way::UTF8},
        {"zh_CN.GBK", Way::TABLE},
        {"zh_CN.gbk", Way::TABLE},
        {"zh_CN.GB2312", Way::TABLE},
        {"zh_CN.gb18030", Way::TABLE},
        {"zh_SG.GB-2312@euro", Way::TABLE},
        {"Chinese (Simplified)_China.936", Way::TABLE},
        {"en_US.ISO-8859-1", Way::RUNTIME},
        {"zh_TW.BIG5", Way::RUNTIME},
        {"zh_CN.936x", Way::RUNTIME},
        {"c", Way::RUNTIME},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE (c.mName);
        const ForcedLocale forced (c.mName);
        const Units out = units_of (StringProc::cvt_ws_as (wide (u"\u554A")));
        // Both byte texts are converted whichever way is chosen, but the UTF-8 and table rows
        // check only the one in their own encoding.
        const Units in_utf8 = units_of (StringProc::cvt_as_ws (local ("\xE5\x95\x8A")));
        const Units in_gbk = units_of (StringProc::cvt_as_ws (local ("\xB0\xA1")));
        switch (c.mWay) {
        case Way::UTF8:
            EXPECT_EQ (out, (Units{0xE5, 0x95, 0x8A}));
            EXPECT_EQ (in_utf8, (Units{0x554A}));
            break;
        case Way::TABLE:
            EXPECT_EQ (out, (Units{0xB0, 0xA1}));
            EXPECT_EQ (in_gbk, (Units{0x554A}));
            break;
        case Way::RUNTIME:
            // The plain "C" locale of the environment refuses both texts.
            EXPECT_EQ (out, Units{});
            EXPECT_EQ (in_utf8, Units{});
            EXPECT_EQ (in_gbk, Units{});
            break;
        }
    }
}

TEST (CodePageWay, FailsWithoutALocaleName) {
    // The locale query now returns a null name. Both directions must fail on that condition
    // instead of falling back to one of the three ways.
    const ForcedLocale forced (nullptr);
    EXPECT_EQ (failed_condition ([] () { StringProc::cvt_ws_as (wide (u"a")); }), "r1x != nullptr");
    EXPECT_EQ (failed_condition ([] () { StringProc::cvt_as_ws (local ("a")); }), "r1x != nullptr");
}

TEST (CodePageWay, ProgramStartsInTheUtf8Way) {
    // Nothing has set a locale: the runtime names it "C".
    EXPECT_EQ (units_of (StringProc::cvt_as_ws (local ("abc"))), (Units{'a', 'b', 'c'}));
    EXPECT_EQ (units_of (StringProc::cvt_ws_as (wide (u"\u554A"))), (Units{0xE5, 0x95, 0x8A}));
}

TEST (Utf8Way, PassesUtf8ThroughBothWays) {
    const ForcedLocale forced ("C");
    EXPECT_EQ (units_of (StringProc::cvt_as_ws (local ("\xC3\xA9t\xC3\xA9"))), (Units{0xE9, 't', 0xE9}));
    // U+1F600 is two units in UTF-16, D83D and DE00, and must come out as one sequence of four
    // bytes, not as two of three.
    EXPECT_EQ (units_of (StringProc::cvt_ws_as (wide (u"\u00E9t\U0001F600"))),
               (Units{0xC3, 0xA9, 't', 0xF0, 0x9F, 0x98, 0x80}));
    // A String without a buffer converts to an empty text here, whereas the runtime way refuses
    // it.
    EXPECT_EQ (StringProc::cvt_ws_as (String<char16_t> ()).length (), 0);
    EXPECT_EQ (StringProc::cvt_as_ws (String<char> ()).length (), 0);
}

TEST (TableWay, DecodesAndEncodesTheListedCodes) {
    const ForcedLocale forced ("zh_CN.GBK");
    struct Case {
        std::string mBytes;
        std::u16string mUnits;
    };
    // Pairs that hold both ways.
    const Case both[] = {
        {"\xB0\xA1", u"\u554A"}, {"\xD2\xBB", u"\u4E00"}, {"\xA8\xA1", u"\u0101"},
        {"\x7C", u"\u007C"},     {"\x80", u"\u20AC"},     {"\xFF", u"\uF8F5"},
        {"\xAA\xA1", u"\uE000"}, {"\xFE\xA0", u"\uE864"}, {"a\xB0\xA1z", u"a\u554Az"},
    };
    // Every row is checked in both directions. The codes 7C, 80 and FF take one byte, the others
    // two, and the last row mixes both lengths in one text.
    for (const auto& c : both) {
        SCOPED_TRACE (c.mBytes);
        EXPECT_EQ (units_of (StringProc::cvt_as_ws (local (c.mBytes))), units_of (wide (c.mUnits)));
        EXPECT_EQ (units_of (StringProc::cvt_ws_as (wide (c.mUnits))), units_of (local (c.mBytes)));
    }
    // Best fit: encoded to the code of a similar character, never decoded back.
    const Case best_fit[] = {
        {"\xA8\xA1", u"\u0100"}, {"\x7C", u"\u00A6"},     {"\x32", u"\u00B2"},
        {"\xA1\xE9", u"\u00A2"}, {"\xD2\xBB", u"\u3192"}, {"\xD8\x4D", u"\uF900"},
    };
    // For example, U+0100 encodes to A8 A1, but those bytes decode to U+0101, the pair listed
    // above. Such a character does not survive the way there and back.
    for (const auto& c : best_fit) {
        SCOPED_TRACE (c.mBytes);
        EXPECT_EQ (units_of (StringProc::cvt_ws_as (wide (c.mUnits))), units_of (local (c.mBytes)));
        EXPECT_NE (units_of (StringProc::cvt_as_ws (local (c.mBytes))), units_of (wide (c.mUnits)));
    }
}

TEST (TableWay, MarksWhatItCannotMap) {
    const ForcedLocale forced ("zh_CN.GB18030");
    // An unknown pair uses up both bytes, even an ASCII trail byte.
    EXPECT_EQ (units_of (StringProc::cvt_as_ws (local ("\x81\x30"))), (Units{'?'}));
    // A lead byte at the end of the text has no trail byte to pair with and becomes one question
    // mark.
    EXPECT_EQ (units_of (StringProc::cvt_as_ws (local ("a\xB0"))), (Units{'a', '?'}));
    // The table is searched one 16-bit unit at a time, so a surrogate pair gives two question
    // marks.
    EXPECT_EQ (units_of (StringProc::cvt_ws_as (wide (u"\U0001F600"))), (Units{'?', '?'}));
    EXPECT_EQ (units_of (StringProc::cvt_ws_as (wide (u"\u0E01x"))), (Units{'?', 'x'}));
    EXPECT_EQ (StringProc::cvt_ws_as (String<char16_t> ()).length (), 0);
}

TEST (TableWay, TableHoldsThePublishedMapping) {
    std::set<unsigned> codes;
    // Holds positions in CP936_TABLE, not codes or characters. The loop further down looks up its
    // index in this set.
    std::set<unsigned> best_fit (CP936_BEST_FIT, CP936_BEST_FIT + CP936_BEST_FIT_SIZE);
    for (int64 i = 0; i < CP936_TABLE_SIZE; i++) {
        codes.insert (CP936_TABLE[i].mCode);
        if (i > 0) {
            // Strictly rising characters mean that the table is sorted and that no character is
            // listed twice. Codes may repeat, which is why they are counted through a set.
            ASSERT_LT (CP936_TABLE[i - 1].mUnicode, CP936_TABLE[i].mUnicode);
        }
    }
    EXPECT_EQ (CP936_TABLE_SIZE, 24481);
    EXPECT_EQ (CP936_TABLE[0].mUnicode, 1);
    EXPECT_EQ (codes.size (), 24069u);
    // The numbers fit together: 24069 codes and 412 best-fit entries make 24481 pairs, so each
    // code has exactly one entry that is not best fit.
    EXPECT_EQ (best_fit.size (), 412u);

    // Every pair encodes to its code; every code decodes to its own character.
    const ForcedLocale forced ("zh_CN.GBK");
    std::u16string all_units;
    std::string all_codes;
    std::u16string own_units;
    std::string own_codes;
    for (int64 i = 0; i < CP936_TABLE_SIZE; i++) {
        const CP936_PAIR& pair = CP936_TABLE[i];
        std::string bytes;
        // Codes above FF are written with the high byte first, so B0A1 becomes B0 A1. Smaller
        // codes such as 7C are a single byte without a leading zero.
        if (pair.mCode > 0xFF)
            bytes += char (pair.mCode >> 8);
        bytes += char (pair.mCode & 0xFF);
        all_units += pair.mUnicode;
        all_codes += bytes;
        // Best-fit entries go into the encoding text only. Decoding their codes gives another
        // character, so they would spoil the comparison in that direction.
        if (best_fit.count (unsigned (i)) == 0) {
            own_units += pair.mUnicode;
            own_codes += bytes;
        }
    }
    EXPECT_EQ (own_units.size (), codes.size ());
    // The whole table is converted as one text, so this also shows that one- and two-byte codes
    // next to each other are kept apart.
    EXPECT_EQ (units_of (StringProc::cvt_ws_as (wide (all_units))), units_of (local (all_codes)));
    EXPECT_EQ (units_of (StringProc::cvt_as_ws (local (own_codes))), units_of (wide (own_units)));
}

TEST (Utf16ToUtf8, EncodesUnitsAndSurrogatePairs) {
    struct Case {
        std::u16string mUnits;
        Units mBytes;
    };
    // The rows sit on the limits of each length: 7F is the last single byte, 80 to 7FF take two
    // and 800 to FFFF three. Pairs take four bytes: D83D DE00 is 10000 + 3D * 400 + 200 = 1F600 in
    // hexadecimal, and DBFF DFFF is the highest character, 10FFFF.
    const Case cases[] = {
        {u"A", {0x41}},
        {u"\u007F\u0080", {0x7F, 0xC2, 0x80}},
        {u"\u00E9", {0xC3, 0xA9}},
        {u"\u07FF\u0800", {0xDF, 0xBF, 0xE0, 0xA0, 0x80}},
        {u"\u4E2D", {0xE4, 0xB8, 0xAD}},
        {u"\uFFFF", {0xEF, 0xBF, 0xBF}},
        {u"\xD83D\xDE00", {0xF0, 0x9F, 0x98, 0x80}},
        {u"\xDBFF\xDFFF", {0xF4, 0x8F, 0xBF, 0xBF}},
        // A low surrogate alone is written as any other unit.
        {u"\xDC00", {0xED, 0xB0, 0x80}},
        // A high surrogate without its low half spoils the whole text...
        {u"x\xD83D\x0041", {}},
        {u"\xD83D\xD83D\xDE00", {}},
        // ...unless the text ends there.
        {u"x\xD83D", {'x', '?'}},
        {u"", {}},
    };
    for (const auto& c : cases) {
        // The trace shows the units as numbers, because some rows hold lone surrogates that are
        // not valid text.
        SCOPED_TRACE (testing::PrintToString (units_of (wide (c.mUnits))));
        EXPECT_EQ (units_of (StringProc::cvt_u16s_u8s (wide (c.mUnits))), c.mBytes);
    }
}

TEST (AsciiToUtf8, CopiesAsciiAndRefusesOtherBytes) {
    EXPECT_EQ (units_of (StringProc::cvt_uas_u8s (local ("abc\x7F"))), (Units{'a', 'b', 'c', 0x7F}));
    // A byte above 7F throws here; it is neither replaced by a question mark nor answered with an
    // empty text.
    EXPECT_EQ (failed_condition ([] () { StringProc::cvt_uas_u8s (local ("ab\xB0")); }), "byte <= 0x7F");
}

TEST (RuntimeWay, ConvertsWithTheEnvironmentLocale) {
    // The forced name only selects the runtime way. The conversion itself uses the "C" locale of
    // the environment, which is why B0 and U+00E9 are refused below although ISO-8859-1 has both.
    const ForcedLocale forced ("en_US.ISO-8859-1");
    EXPECT_EQ (units_of (StringProc::cvt_as_ws (local ("abc"))), (Units{'a', 'b', 'c'}));
    EXPECT_EQ (units_of (StringProc::cvt_ws_as (wide (u"abc"))), (Units{'a', 'b', 'c'}));
    // Refused texts give an empty result.
    EXPECT_EQ (units_of (StringProc::cvt_as_ws (local ("a\xB0"))), Units{});
    EXPECT_EQ (units_of (StringProc::cvt_ws_as (wide (u"a\u00E9"))), Units{});
    EXPECT_EQ (units_of (StringProc::cvt_ws_as (wide (u"a\xD800"))), Units{});
    // An empty text with a buffer is no failure; a String without one is.
    EXPECT_EQ (StringProc::cvt_as_ws (String<char> (3)).length (), 0);
    // The String has room for three units but a length of 0, so it meets the size condition that
    // the two checks after it break.
    EXPECT_EQ (StringProc::cvt_ws_as (String<char16_t> (3)).length (), 0);
    EXPECT_EQ (failed_condition ([] () { StringProc::cvt_as_ws (String<char> ()); }), "mString.size () > 0");
    EXPECT_EQ (failed_condition ([] () { StringProc::cvt_ws_as (String<char16_t> ()); }), "mString.size () > 0");
}

TEST (RuntimeWay, FailsWhenTheEnvironmentLocaleCannotBeMade) {
    // A fresh process, so that the locale object is made here for the first time.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // In the threadsafe style the child process starts the program anew, so LC_ALL is first set to
    // "C" again and then to a codeset that does not exist, before any conversion. The child exits
    // with 0 only if the first conversion failed on the expected condition and the second
    // succeeded.
    EXPECT_EXIT (
        {
            setenv ("LC_ALL", "xx_YY.NOSUCHCODESET", 1);
            const ForcedLocale forced ("en_US.ISO-8859-1");
            const std::string first = failed_condition ([] () { StringProc::cvt_ws_as (wide (u"a")); });
            setenv ("LC_ALL", "C", 1);
            // The next use tries again.
            const bool second = units_of (StringProc::cvt_ws_as (wide (u"a"))) == Units{'a'};
            std::exit (first == "me != locale_t (0)" && second ? 0 : 1);
        },
        testing::ExitedWithCode (0), "");
}
