#include "core/basic_support.hpp"
#include "string_support.hpp"

#include <vector>

using QOB::int64;
using QOB::Plain;
using QOB::String;
using QOB::text_of;
using QOB::uint8;
using string_test::units_of;

namespace {

struct ShapeCase {
    const char* name;
    String<char> text;
    int64 size;
    int64 length;
    bool empty;
};

TEST (StringShape, ConstructorsFixRoomAndText) {
    const char r1x[] = {'a', 'b', 'c', 0};
    std::vector<ShapeCase> cases;
    cases.push_back ({"default", String<char> (), 0, 0, true});
    cases.push_back ({"null pointer", String<char> (nullptr), 0, 0, true});
    cases.push_back ({"null char pointer", String<char> (static_cast<const char*> (nullptr)), 0, 0, true});
    cases.push_back ({"empty literal", String<char> (Plain<char> ("")), 0, 0, true});
    cases.push_back ({"pointer", String<char> (&r1x[0]), 3, 3, false});
    cases.push_back ({"literal", String<char> (Plain<char> ("abc")), 3, 3, false});
    cases.push_back ({"count", String<char> (5), 5, 0, true});
    cases.push_back ({"count 0", String<char> (0), 0, 0, true});
    // The literal's extent counts, not its first zero.
    cases.push_back ({"literal with a zero", String<char> (Plain<char> ("ab\0cd")), 5, 2, false});
    for (const ShapeCase& i : cases) {
        SCOPED_TRACE (i.name);
        EXPECT_EQ (i.text.size (), i.size);
        EXPECT_EQ (i.text.length (), i.length);
        EXPECT_EQ (i.text.empty (), i.empty);
    }
}

TEST (StringShape, NegativeCountFailsInTheBuffer) {
    EXPECT_FAILS_WITH (String<char> (-1), "len > 0");
}

TEST (StringShape, GetIsBoundedByTheRoom) {
    String<char> r1x = String<char> (5);
    r1x.get (4) = 'x';
    EXPECT_EQ (r1x.get (4), 'x');
    EXPECT_EQ (r1x.length (), 0);
    EXPECT_FAILS_WITH (r1x.get (5), "index >= 0 && index < size ()");
    EXPECT_FAILS_WITH (r1x.get (-1), "index >= 0 && index < size ()");
    const String<char> r2x;
    EXPECT_FAILS_WITH (r2x.get (0), "index >= 0 && index < size ()");
}

TEST (StringShape, PointerTextIsSearchedWithinTheHugeBound) {
    const int64 r1x = QOB::DEFAULT_HUGESTRING_SIZE::compile ();
    std::vector<char> r2x (size_t (r1x + 1), 'a');
    r2x[size_t (r1x)] = 0;
    EXPECT_EQ (String<char>::plain_string_length (r2x.data ()), r1x);
    EXPECT_EQ (String<char> (r2x.data ()).size (), r1x);
    // 8388608 units without a zero: the zero right after them is not looked at.
    r2x.push_back (0);
    r2x[size_t (r1x)] = 'a';
    EXPECT_FAILS_WITH (String<char>::plain_string_length (r2x.data ()),
                       "ret >= 0 && ret <= DEFAULT_HUGESTRING_SIZE::compile ()");
    EXPECT_EQ (String<char>::plain_string_length (nullptr), 0);
}

// Units after the text travel with copies and become text again when the
// zero before them is overwritten.
TEST (StringValue, CopyKeepsRoomAndHiddenUnits) {
    String<char> r1x = String<char> (Plain<char> ("ab\0cd"));
    String<char> r2x = r1x;
    EXPECT_EQ (r2x.size (), 5);
    EXPECT_EQ (units_of (r2x), (std::vector<int>{'a', 'b', 0, 'c', 'd'}));
    r2x.get (2) = 'X';
    EXPECT_EQ (text_of (r2x), "abXcd");
    EXPECT_EQ (text_of (r1x), "ab");
    r1x = r1x;
    EXPECT_EQ (units_of (r1x), (std::vector<int>{'a', 'b', 0, 'c', 'd'}));
}

TEST (StringValue, MoveEmptiesTheSource) {
    String<char> r1x = String<char> (Plain<char> ("abc"));
    String<char> r2x = std::move (r1x);
    EXPECT_EQ (r1x.size (), 0);
    EXPECT_EQ (text_of (r2x), "abc");
    String<char> r3x = String<char> (Plain<char> ("old"));
    r3x = std::move (r2x);
    EXPECT_EQ (r2x.size (), 0);
    EXPECT_EQ (text_of (r3x), "abc");
}

TEST (StringValue, ClearZeroesEveryUnitAndKeepsTheRoom) {
    String<char> r1x = String<char> (Plain<char> ("ab\0cd"));
    r1x.clear ();
    EXPECT_EQ (r1x.size (), 5);
    EXPECT_EQ (units_of (r1x), (std::vector<int>{0, 0, 0, 0, 0}));
    String<char> r2x;
    r2x.clear ();
    EXPECT_EQ (r2x.size (), 0);
}

struct OrderCase {
    String<char> a;
    String<char> b;
    int64 compare;
    bool equal;
};

TEST (StringOrder, CompareLooksAtRoomEqualityAtText) {
    const String<char> r1x;
    const std::vector<OrderCase> cases = {
        {r1x, String<char> (5), -1, true},
        {String<char> (5), r1x, 1, true},
        {r1x, String<char> (), 0, true},
        {String<char> (3), String<char> (7), 0, true},
        {String<char> (Plain<char> ("ab")), String<char> (Plain<char> ("abc")), -1, false},
        {String<char> (Plain<char> ("abc")), String<char> (Plain<char> ("ab")), 1, false},
        {String<char> (Plain<char> ("abd")), String<char> (Plain<char> ("abc")), 1, false},
        {String<char> (Plain<char> ("abc")), String<char>::make (Plain<char> ("abc")), 0, true},
        {String<char> (Plain<char> ("")), String<char> (Plain<char> ("a")), -1, false},
        {String<char> (1), String<char> (Plain<char> ("a")), -1, false},
    };
    for (size_t i = 0; i < cases.size (); i++) {
        SCOPED_TRACE (i);
        EXPECT_EQ (cases[i].a.compare (cases[i].b), cases[i].compare);
        EXPECT_EQ (cases[i].a == cases[i].b, cases[i].equal);
    }
}

TEST (StringOrder, UnitsCompareAsTheirOwnType) {
    const String<char> r1x = String<char> (Plain<char> ("\xE4"));
    const String<char> r2x = String<char> (Plain<char> ("A"));
    EXPECT_EQ (r1x.compare (r2x), -1);
    const String<uint8> r3x = string_test::bytes ({0xE4});
    const String<uint8> r4x = string_test::bytes ({'A'});
    EXPECT_EQ (r3x.compare (r4x), 1);
}

TEST (StringHash, FnvOfTheText) {
    EXPECT_EQ (String<char> (1).hash (), 0x4bf29ce484222325);
    EXPECT_EQ (String<char> (Plain<char> ("abc")).hash (), 0x671fa2190541574b);
    // Only the text counts: room and hidden units do not.
    EXPECT_EQ (String<char> (Plain<char> ("abc\0x")).hash (), 0x671fa2190541574b);
    EXPECT_FAILS_WITH (String<char> ().hash (), "mString.size () > 0");
}

TEST (StringSegment, CopiesTheRangeWithItsZeros) {
    const String<char> r1x = String<char> (Plain<char> ("ab\0cd"));
    const String<char> r2x = r1x.segment (1, 3);
    EXPECT_EQ (r2x.size (), 3);
    EXPECT_EQ (units_of (r2x), (std::vector<int>{'b', 0, 'c'}));
    EXPECT_EQ (text_of (r1x.segment (3, 4)), "cd");
    // An empty range is tested before its bounds.
    EXPECT_EQ (r1x.segment (3, 2).size (), 0);
    EXPECT_EQ (r1x.segment (9, -4).size (), 0);
    EXPECT_FAILS_WITH (r1x.segment (0, r1x.size ()), "rb >= 0 && rb < size ()");
    EXPECT_FAILS_WITH (r1x.segment (-1, 0), "lb >= 0 && lb < size ()");
}

TEST (StringJoin, PlusGivesExactlyTheJointLength) {
    const String<char> r1x = String<char>::make (Plain<char> ("ab"));
    const String<char> r2x = r1x + String<char> (Plain<char> ("cd"));
    EXPECT_EQ (text_of (r2x), "abcd");
    EXPECT_EQ (r2x.size (), 4);
    EXPECT_EQ ((String<char> () + String<char> (4)).size (), 0);
}

TEST (StringJoin, AppendStaysInPlaceWhileTheRoomHolds) {
    String<char> r1x = String<char>::make (Plain<char> ("ab"));
    r1x += Plain<char> ("cd");
    r1x += String<char> (Plain<char> ("ef"));
    EXPECT_EQ (text_of (r1x), "abcdef");
    EXPECT_EQ (r1x.size (), 8195);

    String<char> r2x = String<char> (Plain<char> ("ab"));
    r2x += Plain<char> ("cd");
    EXPECT_EQ (text_of (r2x), "abcd");
    EXPECT_EQ (r2x.size (), 4);

    // The zero after the appended text ends it even over hidden units.
    String<char> r3x = String<char> (Plain<char> ("a\0xyz"));
    r3x += Plain<char> ("b");
    EXPECT_EQ (text_of (r3x), "ab");
    EXPECT_EQ (units_of (r3x), (std::vector<int>{'a', 'b', 0, 'y', 'z'}));

    String<char> r4x;
    r4x += Plain<char> ("");
    EXPECT_EQ (r4x.size (), 0);
    r4x += Plain<char> ("q");
    EXPECT_EQ (text_of (r4x), "q");
}

TEST (StringJoin, AppendToItself) {
    String<char> r1x = String<char> (Plain<char> ("ab"));
    r1x += r1x;
    EXPECT_EQ (text_of (r1x), "abab");
    String<char> r2x = String<char>::make (Plain<char> ("ab"));
    r2x += r2x;
    EXPECT_EQ (text_of (r2x), "abab");
    EXPECT_EQ (r2x.size (), 8195);
}

TEST (StringViews, WritableCoversTheRoomReadOnlyTheText) {
    String<char> r1x = String<char> (6);
    r1x.get (0) = 'h';
    r1x.get (1) = 'i';
    {
        const QOB::Buffer<char, QOB::ARGC<-5>> r2x = r1x.raw ();
        EXPECT_EQ (r2x.size (), 6);
        r2x.get (5) = 'z';
    }
    EXPECT_EQ (r1x.get (5), 'z');
    const String<char>& r3x = r1x;
    const QOB::Buffer<char, QOB::ARGC<-4>> r4x = r3x.raw ();
    EXPECT_EQ (r4x.size (), 2);
    EXPECT_EQ (r4x.get (1), 'i');
    const String<char> r5x = String<char> (3);
    EXPECT_EQ (r5x.raw ().size (), 0);
    String<char> r6x;
    const String<char> r7x;
    EXPECT_FAILS_WITH (r6x.raw (), "mString.size () > 0");
    EXPECT_FAILS_WITH (r7x.raw (), "mString.size () > 0");
}

TEST (StringIteration, VisitsTheTextOnly) {
    const String<char> r1x = String<char> (Plain<char> ("ab\0c"));
    std::string r2x;
    for (const char& i : r1x)
        r2x.push_back (i);
    EXPECT_EQ (r2x, "ab");
    int r3x = 0;
    for (const char& i : String<char> ()) {
        (void)i;
        r3x++;
    }
    EXPECT_EQ (r3x, 0);
}

TEST (StringWide, SixteenBitUnits) {
    const char16_t r1x[] = {u'\x4E2D', u'a', 0};
    const String<char16_t> r2x = String<char16_t> (&r1x[0]);
    EXPECT_EQ (r2x.size (), 2);
    EXPECT_EQ (r2x.get (0), u'\x4E2D');
    const String<char16_t> r3x = String<char16_t> (Plain<char16_t> (u"\x4E2D"
                                                                    u"b"));
    EXPECT_EQ (r2x.compare (r3x), -1);
    EXPECT_FALSE (r2x == r3x);
}

} // namespace

// The room of a String and its holder are one heap block, handed out zeroed
// (whatever the heap gave) and given back whole; a refused block fails the
// construction and leaves nothing behind.
TEST (StringStorage, RoomAndHolderAreOneZeroedBlock) {
    basic_test::HeapProbe heap;
    {
        String<uint8> narrow (100);
        String<char16_t> wide (33);
        EXPECT_EQ (heap.allocs (), 2);
        for (int64 i = 0; i < 100; i++)
            ASSERT_EQ (narrow.get (i), 0) << i;
        for (int64 i = 0; i < 33; i++)
            ASSERT_EQ (wide.get (i), 0) << i;
        narrow.get (99) = 'x';
        wide.get (32) = u'y';
        EXPECT_EQ (narrow.length (), 0);
        EXPECT_EQ (String<uint8> (narrow).get (99), 'x');
        EXPECT_EQ (wide.get (32), u'y');
    }
    EXPECT_TRUE (heap.all_given_back ());
    heap.fail_after (heap.allocs ());
    EXPECT_EQ (basic_test::failed_condition ([] { String<uint8> r1x (10); }), "r2x != nullptr");
    EXPECT_TRUE (heap.all_given_back ());
}
