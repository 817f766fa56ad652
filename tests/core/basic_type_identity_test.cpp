/*
 * Checks the record that Class<T> gives for a type, with its alignment, size and name, and the id
 * that tells types apart. Names are compared by address, since each type must have one static
 * text. A last test covers destruction through the Interface base.
 */
#include "qob_basic.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

using QOB::Class;
using QOB::int64;
using QOB::TYPEABI;
using testing::HasSubstr;

namespace {

struct TwoInts {
    int mA;
    int mB;
};

// Exact numbers are compared, so the expected values assume a 64-bit platform.
template <class T>
void expect_layout (const int64& align, const int64& size) {
    const TYPEABI abi = Class<T> ().type_abi ();
    EXPECT_EQ (abi.mAlign, align);
    EXPECT_EQ (abi.mSize, size);
    EXPECT_NE (abi.mName, nullptr);
}

} // namespace

TEST (BasicTypeIdentity, LayoutOfCommonTypes) {
    const auto lambda = [] () {};
    expect_layout<bool> (1, 1);
    expect_layout<int64> (8, 8);
    expect_layout<void*> (8, 8);
    // The lambda variable is const, so the const is removed to describe the closure type itself.
    // It has no captures and still takes one byte.
    expect_layout<std::remove_const_t<decltype (lambda)>> (1, 1);
    // A class reports its own fields, never what it owns.
    expect_layout<QOB::Buffer<char, QOB::ARGC<-2>>> (8, 24);
}

TEST (BasicTypeIdentity, NameTextIsOneStaticTextNamingTheType) {
    const TYPEABI first = Class<bool> ().type_abi ();
    const TYPEABI second = Class<bool> ().type_abi ();
    EXPECT_EQ (first.mName, second.mName);
    EXPECT_THAT (std::string (first.mName), HasSubstr ("bool"));
    EXPECT_THAT (std::string (Class<TwoInts> ().type_abi ().mName), HasSubstr ("TwoInts"));
    // Called through the descriptor interface, the same record comes back.
    const Class<bool> descriptor;
    // Calling through the base reference must reach the same name text as the direct call.
    const QOB::TypeInfo& info = descriptor;
    EXPECT_EQ (info.type_abi ().mName, first.mName);
    static_assert (!std::is_convertible_v<QOB::TypeInfo*, QOB::Interface*>);
}

TEST (BasicTypeIdentity, IdentityIsPerTypeNotPerLayout) {
    const Class<int64> a;
    const Class<int64> b;
    EXPECT_EQ (a.type_mid (), b.type_mid ());
    EXPECT_NE (a.type_mid (), 0);
    EXPECT_NE (Class<int64> ().type_mid (), Class<bool> ().type_mid ());

    // Equal alignment and size, different types: equal layouts, distinct ids.
    const TYPEABI x = Class<int64> ().type_abi ();
    // double shares alignment 8 and size 8 with int64, so only the name and the id can separate
    // the two.
    const TYPEABI d = Class<double> ().type_abi ();
    EXPECT_EQ (x.mAlign, d.mAlign);
    EXPECT_EQ (x.mSize, d.mSize);
    EXPECT_NE (x.mName, d.mName);
    EXPECT_NE (Class<int64> ().type_mid (), Class<double> ().type_mid ());
}

TEST (BasicTypeIdentity, InterfaceDestroysTheMostDerivedObject) {
    // Static because a local class can't use automatic variables of the enclosing function.
    static int destroyed = 0;
    struct Derived : QOB::Interface {
        ~Derived () override { destroyed++; }
    };
    QOB::Interface* const object = new Derived;
    // Deleting through the base pointer reaches ~Derived only if the base destructor is virtual.
    delete object;
    EXPECT_EQ (destroyed, 1);
}
