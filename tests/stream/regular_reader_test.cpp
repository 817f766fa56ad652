// RegularReader: look-ahead, skips, literals and the measure-then-read tokens.

#include "stream_support.hpp"

#include <gtest/gtest.h>

#include <memory>

using namespace QOB;
using namespace stream_test;

namespace {

// A tokenizer over a text, with the text reader it draws from.
struct Tokens {
    // The second argument is the look-ahead: two characters, reachable as index 0 and 1.
    explicit Tokens (const std::string& text)
        : mText (text), mReader (reader_of (mText)), mTokens (PhanRef<TextReader<uint8>> (mReader), 2) {}

    // mReader views the bytes of mText and mTokens draws on mReader, so the members must stay
    // declared in this order; another one would build a view over a text that does not exist yet.
    std::string mText;
    TextReader<uint8> mReader;
    RegularReader mTokens;

    // The measured length, then the token read.
    template <class TAG>
    std::pair<int64, std::string> token (TAG&& tag) {
        // The tagged read measures the token and stays in place; the string read then consumes
        // what was measured.
        mTokens.read (tag);
        String<uint8> s;
        mTokens.read (s);
        return {s.length (), text_of (s)};
    }
};

template <class TAG>
std::string measure_failure (const std::string& text, TAG&& tag) {
    Tokens t (text);
    return failed_condition ([&] () { t.mTokens.read (tag); });
}

} // namespace

TEST (RegularReader, SkipsAByteOrderMarkAndLooksAhead) {
    Tokens t ("\xEF\xBB\xBF{}");
    EXPECT_EQ (t.mTokens.get (0), '{');
    EXPECT_EQ (t.mTokens[1], '}');
    ++t.mTokens;
    EXPECT_EQ (t.mTokens.get (0), '}');
    // Places past the end hold zero; an index outside the look-ahead is a failure instead.
    EXPECT_EQ (t.mTokens.get (1), 0);
    Tokens e ("");
    EXPECT_EQ (e.mTokens.get (0), 0);
    EXPECT_EQ (e.mTokens.get (1), 0);
    EXPECT_EQ (failed_condition ([&] () { e.mTokens.get (2); }), "index >= 0 && index < mCache.length ()");
    EXPECT_EQ (failed_condition ([&] () { e.mTokens.get (-1); }), "index >= 0 && index < mCache.length ()");
    e.mTokens.read (GAP);
    EXPECT_EQ (e.mTokens.get (0), 0);
}

TEST (RegularReader, RefusesATextReaderThatHoldsItsTablesAlready) {
    const std::string text = "x";
    auto r = reader_of (text);
    RegularReader first (PhanRef<TextReader<uint8>> (r), 2);
    // The tokenizer enters its space classes into tables that belong to the text reader, and an
    // entry cannot be made twice, so one text reader serves one tokenizer.
    EXPECT_EQ (failed_condition ([&] () { RegularReader (PhanRef<TextReader<uint8>> (r), 2); }),
               "!varify_space (item)");
}

TEST (RegularReader, SkipsSpacesByKind) {
    Tokens t (" \t\n x");
    // Copied before the first skip, so the last check can run over the whole gap.
    auto all = t.mTokens;
    t.mTokens.read (GAP_SPACE);
    EXPECT_EQ (t.mTokens.get (0), '\n');
    t.mTokens.read (GAP_ENDLINE);
    EXPECT_EQ (t.mTokens.get (0), ' ');
    all.read (GAP);
    EXPECT_EQ (all.get (0), 'x');
}

TEST (RegularReader, CopiesAdvanceAlone) {
    Tokens t ("abc");
    auto copy = t.mTokens;
    ++copy;
    ++copy;
    EXPECT_EQ (copy.get (0), 'c');
    EXPECT_EQ (t.mTokens.get (0), 'a');
    ++t.mTokens;
    EXPECT_EQ (t.mTokens.get (0), 'b');
}

TEST (RegularReader, ReadsLiteralsCharacterByCharacter) {
    Tokens t ("<?xml version");
    t.mTokens.read (Plain<uint8> ("<?xml"));
    EXPECT_EQ (t.mTokens.get (0), ' ');
    t.mTokens.read (Plain<uint8> (""));
    EXPECT_EQ (t.mTokens.get (0), ' ');
    Tokens u ("<?XML");
    // The two matching characters are already consumed when the third fails, so a failed literal
    // leaves the tokenizer in its middle.
    EXPECT_EQ (failed_condition ([&] () { u.mTokens.read (Plain<uint8> ("<?xml")); }), "get (0) == data[i]");
    EXPECT_EQ (u.mTokens.get (0), 'X');
}

TEST (RegularReader, MeasuresNumbers) {
    // A leading zero ends the integer part, so 0123 measures 1. The digits after a point may be
    // missing, as in 1.e5, but those after an e may not.
    const struct {
        std::string text;
        int64 length;
    } cases[] = {
        {"-12.5e+3,", 8}, {"+5", 2}, {"0123", 1}, {"1.", 2}, {"1.e5", 4}, {"7", 1}, {"0.5E-10]", 7},
    };
    for (const auto& c : cases) {
        Tokens t (c.text);
        const auto [length, text] = t.token (number);
        EXPECT_EQ (length, c.length) << c.text;
        EXPECT_EQ (text, c.text.substr (0, std::size_t (c.length)));
    }
    Tokens t ("-12.5e+3,");
    t.mTokens.read (number);
    EXPECT_EQ (t.mTokens.get (0), '-');
    String<uint8> s;
    t.mTokens.read (s);
    EXPECT_EQ (text_of (s), "-12.5e+3");
    EXPECT_EQ (t.mTokens.get (0), ',');
    const struct {
        std::string text;
        std::string condition;
    } refused[] = {
        {"-", "r1x >= STRU8 ('0') && r1x <= STRU8 ('9')"},
        {"+x", "r1x >= STRU8 ('0') && r1x <= STRU8 ('9')"},
        {".5", "r1x >= STRU8 ('0') && r1x <= STRU8 ('9')"},
        {"1e", "rax[0] >= STRU8 ('0') && rax[0] <= STRU8 ('9')"},
        {"1e+", "rax[0] >= STRU8 ('0') && rax[0] <= STRU8 ('9')"},
    };
    for (const auto& c : refused)
        EXPECT_EQ (measure_failure (c.text, number), c.condition) << c.text;
}

TEST (RegularReader, MeasuresAndDecodesQuotedStrings) {
    Tokens t ("\"a\\tb\"x");
    t.mTokens.read (quoted);
    // The quote is still ahead after measuring. The string read drops both quotes, decodes the
    // escape and stops behind the closing quote.
    EXPECT_EQ (t.mTokens.get (0), '\"');
    String<uint8> s;
    t.mTokens.read (s);
    EXPECT_EQ (text_of (s), "a\tb");
    EXPECT_EQ (t.mTokens.get (0), 'x');
    const struct {
        std::string text;
        std::string decoded;
    } accepted[] = {
        {"\"line\nfeed\"", "line\nfeed"},
        {"\"\"", ""},
        {"\"\\\"\\\\\\/\\'\\v\\b\\r\\n\\f\"", "\"\\/'\v\b\r\n\f"},
        {"\"\xE4\xB8\xAD\"", "\xE4\xB8\xAD"},
    };
    for (const auto& c : accepted) {
        Tokens a (c.text);
        const auto [length, text] = a.token (quoted);
        EXPECT_EQ (text, c.decoded) << c.text;
        // The length counts decoded characters, so an escape of two characters adds one.
        EXPECT_EQ (length, int64 (c.decoded.size ()));
    }
    // A zero byte inside the string reads as the end, so it fails like a missing quote. The escape
    // table has no entry for u, and a backslash at the end looks up the ending zero.
    const struct {
        std::string text;
        std::string condition;
    } refused[] = {
        {"x", "cursor[0] == STRU8 ('\\\"')"},
        {"\"a\x01\"", "!attr.varify_control (item)"},
        {"\"open", "cursor[0] == STRU8 ('\\\"')"},
        {"\"\\q\"", "ix != VAR_NONE"},
        {"\"\\u0041\"", "ix != VAR_NONE"},
        {"\"end\\", "ix != VAR_NONE"},
        {std::string ("\"a\0b\"", 5), "cursor[0] == STRU8 ('\\\"')"},
    };
    for (const auto& c : refused)
        EXPECT_EQ (measure_failure (c.text, quoted), c.condition) << c.text;
}

TEST (RegularReader, MeasuresNames) {
    // Colon, hyphen, point and digits may follow in a name, but a hyphen or digit cannot start
    // one.
    const struct {
        std::string text;
        int64 length;
    } cases[] = {{"ns:tag-name.x1 ", 14}, {"_a", 2}, {"Z=", 1}};
    for (const auto& c : cases) {
        Tokens t (c.text);
        EXPECT_EQ (t.token (word).first, c.length) << c.text;
    }
    EXPECT_EQ (measure_failure ("1abc", word), "r1x || r2x || r3x");
    EXPECT_EQ (measure_failure ("-a", word), "r1x || r2x || r3x");
}

TEST (RegularReader, MeasuresTheRestOfALine) {
    Tokens t ("abc def\r\nnext");
    // Stops before the line end, while the space inside the line belongs to the token.
    t.mTokens.read (line);
    EXPECT_EQ (t.mTokens.get (0), 'a');
    String<uint8> s;
    t.mTokens.read (s);
    EXPECT_EQ (text_of (s), "abc def");
    EXPECT_EQ (t.mTokens.get (0), '\r');
    EXPECT_EQ (measure_failure ("ab\x01", line), "!r1x.varify_control (rax[0])");
    // A line may hold a backslash, but reading it decodes escapes.
    Tokens q ("a\\qb\n");
    q.mTokens.read (line);
    String<uint8> r;
    EXPECT_EQ (failed_condition ([&] () { q.mTokens.read (r); }), "ix != VAR_NONE");
}

TEST (RegularReader, ASecondReadAfterOneMeasureGivesNothing) {
    // The measured length is used up by the first string read. The next one reads length zero and
    // clears the old text.
    Tokens t ("abc");
    t.mTokens.read (word);
    String<uint8> s;
    t.mTokens.read (s);
    String<uint8> again = u8_of ("old");
    t.mTokens.read (again);
    EXPECT_EQ (text_of (again), "");
    EXPECT_EQ (t.mTokens.get (0), 0);
}
