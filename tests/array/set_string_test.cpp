// Keyed sets over Strings: order by compare, capacity-blind equality of texts,
// and items that own storage surviving growth, removal, copies and clears.

#include "set_probe.hpp"
#include "string/string.hpp"

#include <map>
#include <random>
#include <string>

namespace {

using QOB::int64;
using QOB::Set;
using QOB::SoftSet;
using QOB::String;
using QOB::uint8;
using QOB::VAR_NONE;

// The cast lets one plain literal serve for each code unit type, as the String constructor is
// given a const T*.
template <class T>
String<T> text (const char* value) {
    return String<T> (reinterpret_cast<const T*> (value));
}

// The same text in a String with more room than it needs.
template <class T>
String<T> roomy_text (const char* value) {
    // The int64 argument asks for room, not for content; the text is appended afterwards.
    String<T> ret = String<T> (int64 (16));
    ret += text<T> (value);
    return ret;
}

// An empty String without room and one with room are two different items, while two empty ones
// with room, 4 and 9 here, are the same. For a text with content the room does not matter: the
// roomy "abc" finds the first slot, and its mapping stays 3 instead of 4.
TEST (SetStringTest, CapacityDecidesOnlyForEmptyTexts) {
    Set<String<uint8>> set;
    const int64 no_room = set.add (String<uint8> (), 1);
    const int64 roomy_empty = set.add (String<uint8> (int64 (4)), 2);
    EXPECT_NE (no_room, roomy_empty);
    EXPECT_EQ (set.length (), 2);
    const int64 abc_slot = set.add (text<uint8> ("abc"), 3);
    EXPECT_EQ (set.add (roomy_text<uint8> ("abc"), 4), abc_slot);
    EXPECT_EQ (set.map (roomy_text<uint8> ("abc")), 3);
    EXPECT_EQ (set.map (String<uint8> ()), 1);
    EXPECT_EQ (set.map (String<uint8> (int64 (9))), 2);
    EXPECT_EQ (set.find (text<uint8> ("ab")), VAR_NONE);
    QOB::KeyedSetProbe<Set<String<uint8>>>::check_invariants (set);
}

// A leading byte 0xC3 is negative as char, above every ASCII letter as uint8.
TEST (SetStringTest, SignednessOfTheCodeUnitDecidesTheOrder) {
    Set<String<char>> chars;
    chars.add (text<char> ("A"), -1);
    chars.add (text<char> ("\xC3\xA4"), -1);
    using CHARS = QOB::KeyedSetProbe<Set<String<char>>>;
    // "A" sits in slot 0 as the root and the second text in slot 1. As a signed char 0xC3 is -61,
    // below 65, so it goes left; as uint8 it is 195 and goes right in the sets below.
    EXPECT_EQ (CHARS::node (chars, CHARS::root (chars)).mLeft, 1);

    Set<String<uint8>> bytes;
    bytes.add (text<uint8> ("A"), -1);
    bytes.add (text<uint8> ("\xC3\xA4"), -1);
    using BYTES = QOB::KeyedSetProbe<Set<String<uint8>>>;
    EXPECT_EQ (BYTES::node (bytes, BYTES::root (bytes)).mRight, 1);

    SoftSet<String<uint8>> soft (0);
    soft.add (text<uint8> ("A"), -1);
    soft.add (text<uint8> ("\xC3\xA4"), -1);
    using SOFT = QOB::KeyedSetProbe<SoftSet<String<uint8>>>;
    EXPECT_EQ (SOFT::node (soft, SOFT::root (soft)).mRight, 1);
}

TEST (SetStringTest, SoftSetMovesOnlyNewItems) {
    SoftSet<String<uint8>> set (0);
    SoftSet<String<uint8>> member = set.share ();
    String<uint8> moved = text<uint8> ("name");
    member.add (std::move (moved), 7);
    // The item was new, so add took over its storage and left the source without room.
    EXPECT_EQ (moved.size (), 0);
    String<uint8> kept = text<uint8> ("name");
    member.add (std::move (kept), 8);
    // The name is already held, so add must leave this argument untouched even though it was
    // passed with std::move, and the first mapping, 7, stays.
    EXPECT_EQ (kept.length (), 4);
    EXPECT_EQ (member.map (text<uint8> ("name")), 7);
    // Adds through one handle must not disturb the item or mapping held by the other, which is
    // looked up again afterwards.
    for (int64 i = 0; i < 300; i++)
        set.add (text<uint8> (std::to_string (i).c_str ()), i);
    EXPECT_EQ (set.map (text<uint8> ("299")), 299);
    EXPECT_EQ (member.map (text<uint8> ("name")), 7);
    member.appand (set);
    // The 300 number texts differ from "name", so 1 + 300 items remain after joining.
    EXPECT_EQ (member.length (), 301);
    EXPECT_EQ (member.map (text<uint8> ("42")), 42);
    QOB::KeyedSetProbe<SoftSet<String<uint8>>>::check_invariants (member);
}

// Owned storage must move with the nodes and be released exactly once; the
// sanitizers watch for what this loop does wrong.
TEST (SetStringTest, RandomOperationsMatchStdMap) {
    using PROBE = QOB::KeyedSetProbe<Set<String<char>>>;
    std::mt19937_64 rng (5);
    Set<String<char>> set;
    std::map<std::string, std::pair<int64, int64>> model;
    for (int64 step = 0; step < 3000; step++) {
        SCOPED_TRACE (testing::Message () << "step " << step);
        const std::string key = "key-" + std::to_string (rng () % 700);
        const int64 dice = int64 (rng () % 100);
        if (dice < 60) {
            const int64 slot = set.add (text<char> (key.c_str ()), step);
            // The key is looked up with count first because operator[] would insert an empty
            // entry. A repeated add leaves the model as it was, so the older step must still be
            // the mapping.
            if (model.count (key) == 0)
                model[key] = {slot, step};
            EXPECT_EQ (slot, model[key].first);
        } else if (dice < 97) {
            auto it = model.find (key);
            if (it != model.end ()) {
                set.remove (it->second.first);
                model.erase (it);
            }
        } else if (dice < 99) {
            // The copy is destroyed at the end of this block, right after being assigned back. The
            // set must then own its texts itself and still have them in the slots the model knows.
            Set<String<char>> copy (set);
            set = copy;
        } else {
            set.clear ();
            model.clear ();
        }
        PROBE::check_invariants (set);
        ASSERT_EQ (set.length (), int64 (model.size ()));
        for (const auto& [item, entry] : model) {
            ASSERT_EQ (set.find (text<char> (item.c_str ())), entry.first);
            // find gets an exact text and map a roomy one, so both forms must reach the same item.
            ASSERT_EQ (set.map (roomy_text<char> (item.c_str ())), entry.second);
        }
    }
}

} // namespace
