#pragma once

// The untyped record through which a holder hands out its value, the one
// guarded way back to a typed reference, and the non-owning reference.

#include "qob_basic.hpp"

#include <cstdint>
#include <memory>
#include <type_traits>

namespace QOB {

namespace Private {

// One descriptor object per type, so that a record can carry the identity of
// its value's type without owning anything.
template <class T>
inline constinit const Class<T> CLASS_OF{};

} // namespace Private

struct Reference {
    bool mIsConst = false;
    void* mAddress = nullptr;
    const TypeInfo* mClass = nullptr;
    TYPEABI mTypeABI{0, 0, nullptr};

    // The empty record: what a holder whose value is gone hands out.
    Reference () = default;

    // A record of value; read-only when value is const.
    template <class T>
    requires (!std::is_same_v<std::remove_cv_t<T>, Reference>) explicit Reference (T& value)
        : mIsConst (std::is_const_v<T>),
          mAddress (const_cast<void*> (static_cast<const volatile void*> (std::addressof (value)))),
          mClass (&Private::CLASS_OF<std::remove_cv_t<T>>), mTypeABI (Class<std::remove_cv_t<T>> ().type_abi ()) {}
};

// A record becomes a typed reference only when its layout is that of T: the
// name and the identity are not compared, so any type of equal alignment and
// size passes. A writable T also needs a writable record.
template <class T>
class SafeReference {
    using UNIT = std::remove_cv_t<T>;

public:
    explicit SafeReference (const Reference& that) {
        const TYPEABI layout = Class<UNIT> ().type_abi ();
        const bool fits = that.mAddress != nullptr && (std::is_const_v<T> || !that.mIsConst) &&
                          that.mTypeABI.mAlign == layout.mAlign && that.mTypeABI.mSize == layout.mSize;
        dynamic_assert_as ("r1x", fits);
        void* const aligned =
            reinterpret_cast<std::uintptr_t> (that.mAddress) % alignof (UNIT) == 0 ? that.mAddress : nullptr;
        dynamic_assert_as ("r2x != nullptr", aligned != nullptr);
        mPointer = static_cast<T*> (aligned);
    }

    T& operator* () const { return *mPointer; }

    T* operator->() const { return mPointer; }

private:
    T* mPointer;
};

// Points without owning. It cannot be copied, so a type-erased owner of one
// reports that it cannot clone it; a move leaves the source empty.
template <class T>
class PhanRef {
public:
    PhanRef () = default;

    explicit PhanRef (T& that) : mPointer (std::addressof (that)) {}

    // A temporary would be gone before the first use.
    PhanRef (T&&) = delete;

    PhanRef (PhanRef&& that) noexcept : mPointer (that.mPointer) { that.mPointer = nullptr; }

    PhanRef& operator= (PhanRef&& that) noexcept {
        if (this != &that) {
            mPointer = that.mPointer;
            that.mPointer = nullptr;
        }
        return *this;
    }

    PhanRef (const PhanRef&) = delete;
    PhanRef& operator= (const PhanRef&) = delete;

    ~PhanRef () noexcept { mPointer = nullptr; }

    bool exist () const { return mPointer != nullptr; }

    T& to () const& {
        dynamic_assert (exist ());
        return *mPointer;
    }

private:
    T* mPointer = nullptr;
};

} // namespace QOB
