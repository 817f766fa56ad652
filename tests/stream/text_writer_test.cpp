// TextWriter: the element write and its bound, the manipulators, strings,
// views, booleans and integers.

#include "stream_support.hpp"

#include <gtest/gtest.h>

using namespace QOB;
using namespace stream_test;

TEST (TextWriter, AcceptsExactlyItsSizeInElements) {
    auto w = writer_of (3);
    // Three writes fill positions 0 to 2. The bound is tested before the store, so the fourth
    // write leaves both length and text as they were.
    for (int i = 0; i < 3; i++)
        w.write (STRU8 ('a' + i));
    EXPECT_EQ (failed_condition ([&] () { w.write (STRU8 ('x')); }), "mWrite < mStream.size ()");
    EXPECT_EQ (w.length (), 3);
    EXPECT_EQ (written (w), "abc");
}

TEST (TextWriter, ALineEndKeepsOneElementFree) {
    auto w = writer_of (5);
    w.write ("ab");
    // A line end needs length + 2 to stay below the size: 2 + 2 < 5 passes here. After "abc", 3 +
    // 2 < 5 is false although two elements are still free, and neither half of the pair is
    // written.
    w.write (EOL);
    EXPECT_EQ (written (w), "ab\r\n");
    auto full = writer_of (5);
    full.write ("abc");
    EXPECT_EQ (failed_condition ([&] () { full.write (EOL); }), "rax.length () + 2 < rax.size ()");
    EXPECT_EQ (written (full), "abc");
}

TEST (TextWriter, EndOfTextCountsAndFailsWithoutMoving) {
    auto w = writer_of (3);
    w.write ("ab");
    // The mark is stored as a zero element and counted, so the length goes from 2 to 3.
    w.write (EOS);
    EXPECT_EQ (w.length (), 3);
    EXPECT_EQ (written (w), std::string ("ab\0", 3));
    EXPECT_EQ (failed_condition ([&] () { w.write (EOS); }), "mWrite < mStream.size ()");
    EXPECT_EQ (w.length (), 3);
}

TEST (TextWriter, ALongTextFailsWhereTheTargetEnds) {
    auto w = writer_of (4);
    // Text goes out element by element with no check of the whole length first, so "abcd" stays in
    // the target when 'e' fails.
    EXPECT_EQ (failed_condition ([&] () { w.write ("abcdef"); }), "mWrite < mStream.size ()");
    EXPECT_EQ (written (w), "abcd");
    auto n = writer_of (2);
    // Numbers behave the same way: sign and leading digit fit, and the next digit fails.
    EXPECT_EQ (failed_condition ([&] () { n.write (int64 (-123)); }), "mWrite < mStream.size ()");
    EXPECT_EQ (written (n), "-1");
}

TEST (TextWriter, WritesStringsUpToTheirFirstNul) {
    auto w = writer_of (16);
    w.write (String<uint8> ());
    EXPECT_EQ (w.length (), 0);
    String<uint8> s = u8_of ("abcd");
    // A zero at index 2 cuts "abcd" down to "ab", whatever follows it in the room.
    s.get (2) = 0;
    w.write (s);
    EXPECT_EQ (written (w), "ab");
    // A view writes every element, its NULs too.
    const std::string text ("x\0y", 3);
    w.write (view_of<uint8> (text));
    EXPECT_EQ (written (w), std::string ("abx\0y", 5));
}

TEST (TextWriter, WritesBooleansAndCharacters) {
    auto w = writer_of<char> (32);
    w.write (true);
    w.write (',');
    w.write (false);
    w.write (Plain<char> ("|"));
    EXPECT_EQ (written (w), "true,false|");
}

TEST (TextWriter, WritesIntegersInDecimal) {
    // The last row has a magnitude that int64 cannot hold, so negating the value before taking its
    // digits would overflow.
    const struct {
        int64 value;
        std::string text;
    } cases[] = {
        {0, "0"},
        {-7, "-7"},
        {1000, "1000"},
        {VAR64_MAX, "9223372036854775807"},
        {-VAR64_MAX - 1, "-9223372036854775808"},
    };
    for (const auto& c : cases) {
        auto w = writer_of (32);
        w.write (c.value);
        EXPECT_EQ (written (w), c.text);
    }
    auto w = writer_of<char> (32);
    w.write (int (-42));
    // Nothing separates consecutive writes, so -42 and 7 run together as "-427".
    w.write (short (7));
    EXPECT_EQ (written (w), "-427");
}

TEST (TextWriter, RawViewsTheWrittenTextOnly) {
    auto w = writer_of (8);
    EXPECT_EQ (w.raw ().size (), 0);
    w.write ("abc");
    // A reset takes the position back to zero, so the next write starts at the front of the target
    // again.
    w.reset ();
    EXPECT_EQ (w.raw ().size (), 0);
    w.write ("z");
    EXPECT_EQ (written (w), "z");
    // An empty view is fine while the target has elements; with a target of size 0, even asking
    // for the view fails.
    auto none = writer_of (0);
    EXPECT_EQ (failed_condition ([&] () { none.raw (); }), "size () > 0");
    EXPECT_EQ (failed_condition ([&] () { none.write (STRU8 ('a')); }), "mWrite < mStream.size ()");
    EXPECT_EQ (failed_condition ([] () { TextWriter<uint8> (SharedRef<Buffer<uint8, ARGC<-2>>> ()); }),
               "buffer.exist ()");
}

TEST (TextWriter, CopiesWriteIntoTheSameTargetFromTheirOwnPosition) {
    const auto buffer = SharedRef<Buffer<uint8, ARGC<-2>>>::make (int64 (8));
    TextWriter<uint8> w (buffer);
    {
        // The copy shares the buffer but not the position. It writes "xy" while w stays at 0, so
        // w's "A" then replaces 'x' and leaves 'y'.
        auto copy = w;
        copy.write ("xy");
        EXPECT_EQ (copy.length (), 2);
    }
    EXPECT_EQ (w.length (), 0);
    w.write ("A");
    EXPECT_EQ (buffer.to ().get (0), 'A');
    EXPECT_EQ (buffer.to ().get (1), 'y');
}

TEST (TextWriter, KeepsASharedTargetAlive) {
    TextWriter<uint8> w = writer_of (4);
    w.write ("ok");
    auto copy = w;
    // Assigning over w drops its hold on the first buffer, which the copy must now keep alive
    // alone.
    w = writer_of (1);
    EXPECT_EQ (written (copy), "ok");
}

TEST (TextWriter, WritesOverACallersView) {
    char storage[6] = {};
    // The view covers 5 of the 6 chars. The last one stays zero and ends the text for std::string
    // below, since the mark finds no element left.
    TextWriter<char> w (Buffer<char, ARGC<-5>> (BUFFER_VIEW_TAG (), reinterpret_cast<char (*)[]> (&storage), 5));
    w.write ("hello");
    EXPECT_EQ (failed_condition ([&] () { w.write (EOS); }), "mWrite < mStream.size ()");
    EXPECT_EQ (std::string (storage), "hello");
}

TEST (TextWriter, BuildsStringsThroughAWriterFunction) {
    // A plain function, as the singleton keys are built.
    static int64 count = 0;
    // The lambda captures nothing, so the unary plus can turn it into a function pointer; count is
    // static so that the body can still reach it.
    const auto fill = [] (TextWriter<char>& w) {
        for (int64 i = 0; i < count; i++)
            w.write ('x');
    };
    const Function<void (TextWriter<char>&)> fn (+fill);
    EXPECT_EQ (text_of (String<char>::make_by_writer (fn)), "");
    count = 8194;
    EXPECT_EQ (String<char>::make_by_writer (fn).length (), 8194);
    // With 8195 units the function itself succeeds and the closing mark fails; with 8196 the
    // function's own last write fails. Both report the same condition.
    count = 8195;
    EXPECT_EQ (failed_condition ([&] () { String<char>::make_by_writer (fn); }), "mWrite < mStream.size ()");
    count = 8196;
    EXPECT_EQ (failed_condition ([&] () { String<char>::make_by_writer (fn); }), "mWrite < mStream.size ()");
    EXPECT_EQ (failed_condition ([] () { String<char>::make_by_writer (Function<void (TextWriter<char>&)> ()); }),
               "fn.exist ()");
}
