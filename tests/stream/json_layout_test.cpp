// The JSON layout helpers: the repeater's line ends, separators and
// indentation, byte for byte, and the quoting of string values.

#include "stream_support.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace QOB;
using namespace stream_test;

namespace {

using Guard = ScopedGuard<TextRepeater<uint8>>;

// A writer and a repeater made as every JSON writer of the module makes them.
struct JsonText {
    TextWriter<uint8> mWriter = writer_of (4096);
    AutoRef<TextRepeater<uint8>> mRepeater = AutoRef<TextRepeater<uint8>>::make ("\t", ",");

    TextRepeater<uint8>& repeater () { return mRepeater.to (); }

    // The repeater, then the text of one item.
    template <int64 N>
    void item (const char (&text)[N]) {
        // The repeater goes first because its output is the lead of the item: a line end, a comma
        // if an item was already written since the level was last entered or left, then one tab
        // per level.
        mWriter.write (repeater ());
        mWriter.write (text);
    }

    std::string text () const { return written (mWriter); }
};

} // namespace

TEST (TextRepeater, LaysOutNestedObjectsAndArrays) {
    JsonText j;
    j.mWriter.write ("{");
    {
        Guard root (j.repeater ());
        j.item ("\"list\":[");
        {
            // The brackets stay outside the guard's scope, so the closing one is indented like the
            // line that opened the list. Leaving a level also drops the comma for the next item,
            // which is why a closing bracket gets none while the second object, coming after a
            // closing brace, starts with one.
            Guard list (j.repeater ());
            for (int i = 0; i < 2; i++) {
                j.item ("{");
                {
                    Guard object (j.repeater ());
                    j.item ("\"a\":1");
                    j.item ("\"b\":2");
                }
                j.item ("}");
            }
        }
        j.item ("]");
    }
    j.item ("}");
    EXPECT_EQ (j.text (), "{\r\n"
                          "\t\"list\":[\r\n"
                          "\t\t{\r\n"
                          "\t\t\t\"a\":1\r\n"
                          ",\t\t\t\"b\":2\r\n"
                          "\t\t}\r\n"
                          ",\t\t{\r\n"
                          "\t\t\t\"a\":1\r\n"
                          ",\t\t\t\"b\":2\r\n"
                          "\t\t}\r\n"
                          "\t]\r\n"
                          "}");
}

TEST (TextRepeater, EmptyLevelsCloseOnTheNextLine) {
    JsonText j;
    j.mWriter.write ("{");
    {
        Guard root (j.repeater ());
        j.item ("\"empty\":[");
        { Guard list (j.repeater ()); }
        // Nothing was written inside the level; entering and leaving it just dropped the comma, so
        // the bracket follows after a line end and one tab.
        j.item ("]");
        j.item ("\"next\":{");
        { Guard object (j.repeater ()); }
        j.item ("}");
    }
    j.item ("}");
    EXPECT_EQ (j.text (), "{\r\n\t\"empty\":[\r\n\t]\r\n,\t\"next\":{\r\n\t}\r\n}");
    JsonText e;
    e.mWriter.write ("{");
    { Guard root (e.repeater ()); }
    e.item ("}");
    EXPECT_EQ (e.text (), "{\r\n}");
}

TEST (TextRepeater, AllowsTwoHundredFiftySixLevels) {
    JsonText j;
    std::vector<std::unique_ptr<Guard>> guards;
    for (int i = 0; i < 256; i++)
        guards.push_back (std::make_unique<Guard> (j.repeater ()));
    // The refused lock leaves the depth at 256, which the tab count of the second item below
    // confirms.
    EXPECT_EQ (failed_condition ([&] () { j.repeater ().lock (); }), "mCounter < mMaxDepth");
    // At the limit the first item writes nothing; the next ones are normal.
    j.item ("a");
    j.item ("b");
    EXPECT_EQ (j.text (), "a\r\n," + std::string (256, '\t') + "b");
    while (!guards.empty ())
        guards.pop_back ();
    j.item ("c");
    // No tab between the line end and the c shows that the depth is back at zero.
    EXPECT_EQ (j.text ().substr (j.text ().size () - 3), "\r\nc");
}

// The exception leaves the guard's destructor, which ends the process, so the check needs a child
// process whose error output must name the exception type.
TEST (TextRepeaterDeathTest, AFailingUnlockEndsTheProcess) {
    EXPECT_DEATH (
        {
            JsonText j;
            Guard level (j.repeater ());
            // Leaves the level behind the guard's back: the guard's own unlock
            // then finds no level to leave.
            j.repeater ().unlock ();
        },
        "QOB::Exception");
}

TEST (JsonString, EscapesWhatJsonRequires) {
    const struct {
        std::string text;
        std::string quoted;
    } cases[] = {
        {"", "\"\""},
        {"a\tb", "\"a\\tb\""},
        {"caches/upload", "\"caches\\/upload\""},
        {"it's", "\"it's\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"\r\n\b\f", "\"\\r\\n\\b\\f\""},
        {"\x01", "\"\\u0001\""},
        {"\x0B", "\"\\u000b\""},
        {"\x1F", "\"\\u001f\""},
        {"\x7F", "\"\\u007f\""},
        {"\xE4\xB8\xAD", "\"\xE4\xB8\xAD\""},
    };
    for (const auto& c : cases) {
        auto w = writer_of (64);
        write_json_string (w, u8_of (c.text));
        EXPECT_EQ (written (w), c.quoted) << c.text;
    }
    auto w = writer_of (8);
    write_json_string (w, String<uint8> ());
    EXPECT_EQ (written (w), "\"\"");
}

// Every byte that has a short escape, or needs none, reads back unchanged
// through the module's own tokenizer.
TEST (JsonString, ReadsBackThroughTheRegularReader) {
    std::string text;
    for (int c = 1; c < 256; c++) {
        if ((c < 0X20 || c == 0X7F) && c != '\t' && c != '\n' && c != '\r' && c != '\b' && c != '\f')
            continue;
        text += char (c);
    }
    auto w = writer_of (1024);
    write_json_string (w, u8_of (text));
    const std::string json = written (w);
    auto t = reader_of (json);
    RegularReader r (PhanRef<TextReader<uint8>> (t), 2);
    r.read (quoted);
    String<uint8> back;
    r.read (back);
    EXPECT_EQ (text_of (back), text);
    EXPECT_EQ (r[0], 0);
}

TEST (JsonString, FailsWhenTheWriterIsFull) {
    auto w = writer_of (4);
    // The opening quote, the a and the two characters of the escaped slash fill the four places;
    // the closing quote is the fifth and fails, with the earlier ones kept.
    EXPECT_EQ (failed_condition ([&] () { write_json_string (w, u8_of ("a/b")); }), "mWrite < mStream.size ()");
    EXPECT_EQ (written (w), "\"a\\/");
}
