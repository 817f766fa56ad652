#pragma once

// Type identity: the root of every abstract interface, and one descriptor per
// type that tells its identity and its layout.

#include "basic/types.hpp"

namespace QOB {

// Every derived object is destroyed correctly through a pointer to this base.
class Interface {
public:
    virtual ~Interface () noexcept = default;
};

// Layout of a type: alignment, size and a static name text.
struct TYPEABI {
    int64 mAlign;
    int64 mSize;
    const char* mName;
};

// The base is private: a descriptor is not an interface to its users.
class TypeInfo : private Interface {
public:
    virtual int64 type_mid () const = 0;
    virtual TYPEABI type_abi () const = 0;
};

template <class T>
class Class final : public TypeInfo {
public:
    // Spelt out so that descriptors can be constexpr objects.
    constexpr ~Class () noexcept override = default;

    // The address of an object that belongs to Class<T> alone: stable for the
    // run, never zero, different for different types.
    int64 type_mid () const override { return reinterpret_cast<int64> (&mIdentity); }

    // The name is this function's own signature, which names T in full; the
    // runtime keeps that text at one address for the whole run.
    TYPEABI type_abi () const override { return TYPEABI{int64 (alignof (T)), int64 (sizeof (T)), __PRETTY_FUNCTION__}; }

private:
    inline static const char mIdentity = 0;
};

} // namespace QOB
