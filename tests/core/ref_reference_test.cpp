/*
 * Checks records that describe an object and the typed views made from them. Reference notes an
 * address, class, layout and constness; SafeReference compares such a record with its own T before
 * giving access; PhanRef points at an object that someone else keeps alive. A table of records
 * drives the accept and refuse cases, and later tests cover what a record contains and how an
 * interface can hand out its implementation.
 */
#include "basic_support.hpp"
#include "ref_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

using basic_test::failed_condition;
using QOB::int64;
using QOB::PhanRef;
using QOB::Reference;
using QOB::SafeReference;

namespace {

// As large as an int64 but with an alignment of 1, so alignment alone sets the two layouts apart.
struct EightChars {
    char mText[8];
};

// Aligned to 8, so gStorage + 1 is certain to be misaligned for an int64; its eight bytes, 1 to 8,
// still lie within the 16.
alignas (8) unsigned char gStorage[16];

// A record of an int64 whose address is off its alignment.
Reference misaligned_int64 () {
    // Recording the aligned start fills in the layout of int64; only then is the address shifted,
    // so the layout still matches and the address is the sole reason to refuse.
    Reference ret (*reinterpret_cast<int64*> (gStorage));
    ret.mAddress = gStorage + 1;
    return ret;
}

// The same shifted address, which suits a char because its alignment is 1.
Reference misaligned_char () {
    Reference ret (*reinterpret_cast<char*> (gStorage));
    ret.mAddress = gStorage + 1;
    return ret;
}

int64 gValue = 7;
const int64 gConstValue = 8;
double gDouble = 1.5;
EightChars gChars{};
int gInt = 3;

// The record comes from a function, so it is built when the case runs; lambdas without captures
// convert to this pointer type.
struct SafeCase {
    const char* mName;
    Reference (*mRecord) ();
    // Condition that SafeReference<int64> fails, and SafeReference<const int64>.
    const char* mWritable;
    const char* mReadOnly;
};

// A double is accepted as an int64 because size and alignment decide, not the type itself. A wrong
// layout or lost constness fails on r1x, a misaligned address on a condition of its own.
const SafeCase kSafeCases[] = {
    {"empty record", [] { return Reference (); }, "r1x", "r1x"},
    {"writable int64", [] { return Reference (gValue); }, "", ""},
    {"read-only int64", [] { return Reference (gConstValue); }, "r1x", ""},
    {"double: same layout", [] { return Reference (gDouble); }, "", ""},
    {"eight chars: other alignment", [] { return Reference (gChars); }, "r1x", "r1x"},
    {"int: other size", [] { return Reference (gInt); }, "r1x", "r1x"},
    {"int64 off its alignment", misaligned_int64, "r2x != nullptr", "r2x != nullptr"},
};

} // namespace

TEST (RefSafeReference, AcceptsExactlyTheRecordsOfTheLayoutOfT) {
    for (const SafeCase& c : kSafeCases) {
        SCOPED_TRACE (c.mName);
        const Reference record = c.mRecord ();
        // The check happens in the constructor, so a discarded temporary is enough. The braces
        // matter: with parentheses this would declare a new variable called record.
        EXPECT_EQ (failed_condition ([&] { SafeReference<int64>{record}; }), c.mWritable);
        EXPECT_EQ (failed_condition ([&] { SafeReference<const int64>{record}; }), c.mReadOnly);
    }
}

TEST (RefSafeReference, OneByteAlignedTypeOnlyRefusesNull) {
    EXPECT_EQ (failed_condition ([] { SafeReference<char>{misaligned_char ()}; }), "");
    EXPECT_EQ (failed_condition ([] {
                   // The layout is right for unsigned char, which leaves the null address as the
                   // only cause of the refusal.
                   Reference record (gStorage[0]);
                   record.mAddress = nullptr;
                   SafeReference<unsigned char>{record};
               }),
               "r1x");
}

TEST (RefSafeReference, GivesTheRecordedObject) {
    int64 value = 11;
    const SafeReference<int64> typed (Reference{value});
    EXPECT_EQ (&*typed, &value);
    static_assert (std::is_same_v<decltype (*SafeReference<const int64> (Reference{value})), const int64&>);
}

TEST (RefReference, RecordsConstnessIdentityAndLayout) {
    const std::string text = "abc";
    const Reference record (text);
    EXPECT_TRUE (record.mIsConst);
    EXPECT_EQ (record.mAddress, &text);
    // Stops the test here on null, since the next line dereferences mClass.
    ASSERT_NE (record.mClass, nullptr);
    EXPECT_EQ (record.mClass->type_mid (), QOB::Class<std::string> ().type_mid ());
    EXPECT_EQ (record.mTypeABI.mSize, int64 (sizeof (std::string)));
    EXPECT_EQ (record.mTypeABI.mName, QOB::Class<std::string> ().type_abi ().mName);

    const Reference empty;
    EXPECT_FALSE (empty.mIsConst);
    EXPECT_EQ (empty.mAddress, nullptr);
    EXPECT_EQ (empty.mClass, nullptr);
    // No C++ type has a size or alignment of 0, so an empty record cannot match the layout of any
    // T.
    EXPECT_EQ (empty.mTypeABI.mAlign, 0);
    EXPECT_EQ (empty.mTypeABI.mSize, 0);
    EXPECT_EQ (empty.mTypeABI.mName, nullptr);
}

// A service hands out read-only and writable records of its implementation;
// both name the same object, and only the writable one reads back writable.
TEST (RefReference, ImplementationBehindAnInterface) {
    struct Abstract : QOB::Interface {
        virtual Reference self () const = 0;
        virtual Reference self () = 0;
    };
    struct Implement final : Abstract {
        // Here *this is an Implement, const in this overload, so the record carries the layout of
        // the implementation and not that of Abstract.
        Reference self () const override { return Reference (*this); }
        Reference self () override { return Reference (*this); }
        int64 mState = 5;
    };
    Implement impl;
    const Abstract& read_only = impl;
    Abstract& writable = impl;
    const Implement& a = *SafeReference<const Implement> (read_only.self ());
    Implement& b = *SafeReference<Implement> (writable.self ());
    EXPECT_EQ (&a, &b);
    EXPECT_EQ (failed_condition ([&] { SafeReference<Implement>{read_only.self ()}; }), "r1x");
}

TEST (RefPhanRef, PointsWithoutOwning) {
    PhanRef<int64> empty;
    EXPECT_FALSE (empty.exist ());
    EXPECT_EQ (failed_condition ([&] { empty.to (); }), "exist ()");

    // Logging is off because this test has no fixture to clear the shared event list.
    ref_test::Tracked value ("pointed", false);
    {
        PhanRef<const ref_test::Tracked> first (value);
        ASSERT_TRUE (first.exist ());
        EXPECT_EQ (&first.to (), &value);
        static_assert (std::is_same_v<decltype (first.to ()), const ref_test::Tracked&>);

        PhanRef<const ref_test::Tracked> second (std::move (first));
        EXPECT_FALSE (first.exist ());
        EXPECT_EQ (&second.to (), &value);
        first = std::move (second);
        EXPECT_FALSE (second.exist ());
        EXPECT_EQ (&first.to (), &value);
    }
    // Both pointers are gone by now and the value still lives, so neither of them destroyed it.
    EXPECT_EQ (ref_test::Tracked::live (), 1);
    EXPECT_EQ (value.mName, "pointed");
}

TEST (RefPhanRef, CannotBeCopiedNorBoundToATemporary) {
    static_assert (!std::is_copy_constructible_v<PhanRef<int64>>);
    // A const int64& would bind to a temporary, so the refusal has to come from PhanRef itself;
    // the next line shows that an lvalue is accepted.
    static_assert (!std::is_constructible_v<PhanRef<const int64>, int64&&>);
    static_assert (std::is_constructible_v<PhanRef<const int64>, int64&>);
}
