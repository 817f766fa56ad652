/*
 * Checks that Plain takes its length from the array extent of a literal and points at the
 * literal's own characters instead of copying them.
 */
#include "qob_basic.hpp"

#include <gtest/gtest.h>

using QOB::int64;
using QOB::Plain;

TEST (BasicLiteral, CountComesFromTheExtentNotFromAZero) {
    static const char empty[] = "";
    // The extent is 4 with the closing zero, so the size is 3 and the zero inside counts as an
    // ordinary character.
    static const char inner_zero[] = "a\0b";
    const Plain<char> e (empty);
    const Plain<char> z (inner_zero);
    EXPECT_EQ (e.size (), 0);
    EXPECT_EQ (e.data (), empty);
    EXPECT_EQ (e.data ()[0], '\0');
    EXPECT_EQ (z.size (), 3);
    EXPECT_EQ (z[2], 'b');
    EXPECT_EQ (z.data ()[3], '\0');
}

TEST (BasicLiteral, ByteKeywordsFromPlainAndU8Literals) {
    const Plain<unsigned char> f ("FALSE");
    // A u8 literal must be accepted for unsigned char just like the plain one above.
    const Plain<unsigned char> t (u8"true");
    EXPECT_EQ (f.size (), 5);
    EXPECT_EQ (t.size (), 4);
    EXPECT_EQ (f[0], 'F');
    EXPECT_EQ (t[3], 'e');
    // The terminating zero stands right after the counted characters.
    EXPECT_EQ (t.data ()[t.size ()], 0);
}

TEST (BasicLiteral, CopiesShareTheLiteral) {
    static const char text[] = "console.log";
    const Plain<char> a (text);
    {
        const Plain<char> b = a;
        // Compares addresses: a copy must refer to the same characters.
        EXPECT_EQ (b.data (), a.data ());
        EXPECT_EQ (b.size (), 11);
    }
    EXPECT_EQ (a.data (), text);
    EXPECT_EQ (a.size (), 11);
}

TEST (BasicLiteral, WideAndConstantForms) {
    constexpr Plain<char16_t> w (u"path");
    // Evaluated by the compiler, so size () and indexing must work in constant expressions.
    static_assert (w.size () == 4);
    static_assert (w[1] == u'a');
    EXPECT_EQ (w.data ()[4], u'\0');
}
