/*
 * Pins down how a String separates its room, the units it owns, from its text, the units before
 * the first zero. Size and indexed access go by the room, while length, emptiness, equality, hash
 * and iteration go by the text. Units behind the first zero are hidden but still owned: copies and
 * segments carry them along. The later tests cover joining, raw views, 16-bit units and the heap
 * block behind a String. A String without room is a state of its own, which some operations accept
 * and others refuse.
 */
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

// Emptiness goes by the text: a String made with a count of 5 has size 5 and still counts as
// empty.
struct ShapeCase {
    const char* name;
    String<char> text;
    int64 size;
    int64 length;
    bool empty;
};

TEST (StringShape, ConstructorsFixRoomAndText) {
    const char chars[] = {'a', 'b', 'c', 0};
    std::vector<ShapeCase> cases;
    cases.push_back ({"default", String<char> (), 0, 0, true});
    cases.push_back ({"null pointer", String<char> (nullptr), 0, 0, true});
    // The cast picks the pointer constructor, which a bare nullptr need not reach.
    cases.push_back ({"null char pointer", String<char> (static_cast<const char*> (nullptr)), 0, 0, true});
    cases.push_back ({"empty literal", String<char> (Plain<char> ("")), 0, 0, true});
    // Taking the address of the first element passes a pointer, whose text is measured up to its
    // zero, unlike a literal with a known extent.
    cases.push_back ({"pointer", String<char> (&chars[0]), 3, 3, false});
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
    // A count of 0 gives a String without room, but a negative one gets as far as the buffer and
    // fails there.
    EXPECT_FAILS_WITH (String<char> (-1), "len > 0");
}

TEST (StringShape, GetIsBoundedByTheRoom) {
    String<char> text = String<char> (5);
    // Writing the last unit does not make text: unit 0 is still zero, so the length stays 0.
    text.get (4) = 'x';
    EXPECT_EQ (text.get (4), 'x');
    EXPECT_EQ (text.length (), 0);
    EXPECT_FAILS_WITH (text.get (5), "index >= 0 && index < size ()");
    EXPECT_FAILS_WITH (text.get (-1), "index >= 0 && index < size ()");
    const String<char> no_room;
    EXPECT_FAILS_WITH (no_room.get (0), "index >= 0 && index < size ()");
}

TEST (StringShape, PointerTextIsSearchedWithinTheHugeBound) {
    // The zero may sit at index bound at the latest, which makes bound + 1 units to look at,
    // 8388608 in all.
    const int64 bound = QOB::DEFAULT_HUGESTRING_SIZE::compile ();
    std::vector<char> units (size_t (bound + 1), 'a');
    units[size_t (bound)] = 0;
    EXPECT_EQ (String<char>::plain_string_length (units.data ()), bound);
    EXPECT_EQ (String<char> (units.data ()).size (), bound);
    // 8388608 units without a zero: the zero right after them is not looked at.
    units.push_back (0);
    // Overwriting the old zero moves the end one unit further, just past the last unit searched.
    units[size_t (bound)] = 'a';
    EXPECT_FAILS_WITH (String<char>::plain_string_length (units.data ()),
                       "ret >= 0 && ret <= DEFAULT_HUGESTRING_SIZE::compile ()");
    EXPECT_EQ (String<char>::plain_string_length (nullptr), 0);
}

// Units after the text travel with copies and become text again when the
// zero before them is overwritten.
TEST (StringValue, CopyKeepsRoomAndHiddenUnits) {
    String<char> original = String<char> (Plain<char> ("ab\0cd"));
    String<char> copy = original;
    EXPECT_EQ (copy.size (), 5);
    EXPECT_EQ (units_of (copy), (std::vector<int>{'a', 'b', 0, 'c', 'd'}));
    // The copy has its own units: replacing the zero at index 2 joins "ab" and "cd" in the copy
    // and leaves the original at "ab".
    copy.get (2) = 'X';
    EXPECT_EQ (text_of (copy), "abXcd");
    EXPECT_EQ (text_of (original), "ab");
    // Self-assignment must not release the units before they are copied.
    original = original;
    EXPECT_EQ (units_of (original), (std::vector<int>{'a', 'b', 0, 'c', 'd'}));
}

TEST (StringValue, MoveEmptiesTheSource) {
    String<char> source = String<char> (Plain<char> ("abc"));
    String<char> moved = std::move (source);
    // A moved-from String has no room left, the same state as a default one.
    EXPECT_EQ (source.size (), 0);
    EXPECT_EQ (text_of (moved), "abc");
    String<char> target = String<char> (Plain<char> ("old"));
    target = std::move (moved);
    EXPECT_EQ (moved.size (), 0);
    EXPECT_EQ (text_of (target), "abc");
}

TEST (StringValue, ClearZeroesEveryUnitAndKeepsTheRoom) {
    String<char> text = String<char> (Plain<char> ("ab\0cd"));
    // Hidden units are zeroed as well, so overwriting the first zero later cannot bring old text
    // back.
    text.clear ();
    EXPECT_EQ (text.size (), 5);
    EXPECT_EQ (units_of (text), (std::vector<int>{0, 0, 0, 0, 0}));
    String<char> no_room;
    no_room.clear ();
    EXPECT_EQ (no_room.size (), 0);
}

struct OrderCase {
    String<char> a;
    String<char> b;
    int64 compare;
    bool equal;
};

TEST (StringOrder, CompareLooksAtRoomEqualityAtText) {
    const String<char> no_room;
    // The two comparisons can disagree: a String without room sorts before one with 5 zero units,
    // yet both equal each other as empty texts. Once both have room its size does not matter, so
    // "abc" in 3 units compares as 0 with "abc" in 8195.
    const std::vector<OrderCase> cases = {
        {no_room, String<char> (5), -1, true},
        {String<char> (5), no_room, 1, true},
        {no_room, String<char> (), 0, true},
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
    const String<char> high_char = String<char> (Plain<char> ("\xE4"));
    const String<char> letter_char = String<char> (Plain<char> ("A"));
    // The expected order relies on char being signed: E4 is then -28 and sorts below 'A' at 65,
    // while as uint8 it is 228 and sorts above.
    EXPECT_EQ (high_char.compare (letter_char), -1);
    const String<uint8> high_byte = string_test::bytes ({0xE4});
    const String<uint8> letter_byte = string_test::bytes ({'A'});
    EXPECT_EQ (high_byte.compare (letter_byte), 1);
}

TEST (StringHash, FnvOfTheText) {
    // An empty text gives the 64-bit FNV offset basis with its top bit cleared, which keeps the
    // hash non-negative as an int64. Some room is needed even so: a String without any is refused
    // below.
    EXPECT_EQ (String<char> (1).hash (), 0x4bf29ce484222325);
    EXPECT_EQ (String<char> (Plain<char> ("abc")).hash (), 0x671fa2190541574b);
    // Only the text counts: room and hidden units do not.
    EXPECT_EQ (String<char> (Plain<char> ("abc\0x")).hash (), 0x671fa2190541574b);
    EXPECT_FAILS_WITH (String<char> ().hash (), "mString.size () > 0");
}

TEST (StringSegment, CopiesTheRangeWithItsZeros) {
    const String<char> text = String<char> (Plain<char> ("ab\0cd"));
    // Bounds are inclusive and refer to the room, so 1 to 3 yields 'b', the zero and 'c'.
    const String<char> middle = text.segment (1, 3);
    EXPECT_EQ (middle.size (), 3);
    EXPECT_EQ (units_of (middle), (std::vector<int>{'b', 0, 'c'}));
    EXPECT_EQ (text_of (text.segment (3, 4)), "cd");
    // An empty range is tested before its bounds.
    EXPECT_EQ (text.segment (3, 2).size (), 0);
    EXPECT_EQ (text.segment (9, -4).size (), 0);
    // The size is one past the last valid upper bound.
    EXPECT_FAILS_WITH (text.segment (0, text.size ()), "rb >= 0 && rb < size ()");
    EXPECT_FAILS_WITH (text.segment (-1, 0), "lb >= 0 && lb < size ()");
}

TEST (StringJoin, PlusGivesExactlyTheJointLength) {
    const String<char> made = String<char>::make (Plain<char> ("ab"));
    // The left side has 8195 units of room, but the sum gets just the 2 + 2 units of text. Two
    // empty texts give a String without room, even if an operand had some.
    const String<char> joined = made + String<char> (Plain<char> ("cd"));
    EXPECT_EQ (text_of (joined), "abcd");
    EXPECT_EQ (joined.size (), 4);
    EXPECT_EQ ((String<char> () + String<char> (4)).size (), 0);
}

TEST (StringJoin, AppendStaysInPlaceWhileTheRoomHolds) {
    String<char> made = String<char>::make (Plain<char> ("ab"));
    made += Plain<char> ("cd");
    made += String<char> (Plain<char> ("ef"));
    EXPECT_EQ (text_of (made), "abcdef");
    EXPECT_EQ (made.size (), 8195);

    // This room of 2 is already full, so appending has to move to a new one of exactly 4 units.
    String<char> exact = String<char> (Plain<char> ("ab"));
    exact += Plain<char> ("cd");
    EXPECT_EQ (text_of (exact), "abcd");
    EXPECT_EQ (exact.size (), 4);

    // The zero after the appended text ends it even over hidden units.
    String<char> hidden = String<char> (Plain<char> ("a\0xyz"));
    // The 'b' replaces the old zero and a new zero replaces 'x'; without that zero the text would
    // run on into "yz".
    hidden += Plain<char> ("b");
    EXPECT_EQ (text_of (hidden), "ab");
    EXPECT_EQ (units_of (hidden), (std::vector<int>{'a', 'b', 0, 'y', 'z'}));

    String<char> no_room;
    no_room += Plain<char> ("");
    EXPECT_EQ (no_room.size (), 0);
    no_room += Plain<char> ("q");
    EXPECT_EQ (text_of (no_room), "q");
}

TEST (StringJoin, AppendToItself) {
    String<char> exact = String<char> (Plain<char> ("ab"));
    // Source and target are the same object. The first append needs new room while its source is
    // still being read; the one below stays in place and overwrites the zero that ended its
    // source, so the length has to be known before copying starts.
    exact += exact;
    EXPECT_EQ (text_of (exact), "abab");
    String<char> made = String<char>::make (Plain<char> ("ab"));
    made += made;
    EXPECT_EQ (text_of (made), "abab");
    EXPECT_EQ (made.size (), 8195);
}

TEST (StringViews, WritableCoversTheRoomReadOnlyTheText) {
    String<char> text = String<char> (6);
    text.get (0) = 'h';
    text.get (1) = 'i';
    {
        // The writable view spans all 6 units and works on the String's own storage, so the 'z' is
        // visible there after the view is gone.
        const QOB::Buffer<char, QOB::ARGC<-5>> writable = text.raw ();
        EXPECT_EQ (writable.size (), 6);
        writable.get (5) = 'z';
    }
    EXPECT_EQ (text.get (5), 'z');
    // The const reference selects the read-only view, which ends with the text: 2 units rather
    // than 6.
    const String<char>& const_text = text;
    const QOB::Buffer<char, QOB::ARGC<-4>> readable = const_text.raw ();
    EXPECT_EQ (readable.size (), 2);
    EXPECT_EQ (readable.get (1), 'i');
    const String<char> no_text = String<char> (3);
    // Room without text gives a view of size 0, whereas a String without room refuses to give
    // either view.
    EXPECT_EQ (no_text.raw ().size (), 0);
    String<char> no_room;
    const String<char> const_no_room;
    EXPECT_FAILS_WITH (no_room.raw (), "mString.size () > 0");
    EXPECT_FAILS_WITH (const_no_room.raw (), "mString.size () > 0");
}

TEST (StringIteration, VisitsTheTextOnly) {
    const String<char> text = String<char> (Plain<char> ("ab\0c"));
    std::string visited;
    for (const char& i : text)
        visited.push_back (i);
    EXPECT_EQ (visited, "ab");
    int visits = 0;
    // The temporary lives until the loop ends, and without room its begin and end must already
    // coincide.
    for (const char& i : String<char> ()) {
        (void)i;
        visits++;
    }
    EXPECT_EQ (visits, 0);
}

TEST (StringWide, SixteenBitUnits) {
    const char16_t units[] = {u'\x4E2D', u'a', 0};
    const String<char16_t> from_pointer = String<char16_t> (&units[0]);
    EXPECT_EQ (from_pointer.size (), 2);
    EXPECT_EQ (from_pointer.get (0), u'\x4E2D');
    // The literal is split because 'b' is a hex digit and would otherwise be read as part of the
    // escape.
    const String<char16_t> from_literal = String<char16_t> (Plain<char16_t> (u"\x4E2D"
                                                                             u"b"));
    // The first units match, so 'a' against 'b' decides.
    EXPECT_EQ (from_pointer.compare (from_literal), -1);
    EXPECT_FALSE (from_pointer == from_literal);
}

} // namespace

// The room of a String and its holder are one heap block, handed out zeroed
// (whatever the heap gave) and given back whole; a refused block fails the
// construction and leaves nothing behind.
TEST (StringStorage, RoomAndHolderAreOneZeroedBlock) {
    // The probe must exist before the Strings, and the inner scope must end before it is asked
    // whether all blocks came back.
    basic_test::HeapProbe heap;
    {
        String<uint8> narrow (100);
        String<char16_t> wide (33);
        // Two Strings make two allocations, so neither needs a second block for its holder.
        EXPECT_EQ (heap.allocs (), 2);
        for (int64 i = 0; i < 100; i++)
            ASSERT_EQ (narrow.get (i), 0) << i;
        for (int64 i = 0; i < 33; i++)
            ASSERT_EQ (wide.get (i), 0) << i;
        narrow.get (99) = 'x';
        wide.get (32) = u'y';
        EXPECT_EQ (narrow.length (), 0);
        // The temporary copy carries unit 99 along although the text is empty, and its block has
        // to be returned too.
        EXPECT_EQ (String<uint8> (narrow).get (99), 'x');
        EXPECT_EQ (wide.get (32), u'y');
    }
    EXPECT_TRUE (heap.all_given_back ());
    // The limit equals the allocations made so far, so the very next request is refused.
    heap.fail_after (heap.allocs ());
    EXPECT_EQ (basic_test::failed_condition ([] { String<uint8> refused (10); }), "r2x != nullptr");
    EXPECT_TRUE (heap.all_given_back ());
}
