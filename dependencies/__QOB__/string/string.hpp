#pragma once

// String: zero-terminated text held in a growable heap buffer. Capacity and
// text are separate quantities: size () is the room the buffer gives, the text
// is whatever stands before the first zero inside it. The buffer always has
// one element more than the room, and that last element stays zero.

#include "qob_core.hpp"

#include <cstddef>
#include <string>
#include <cstring>
#include <type_traits>
#include <utility>

namespace QOB {

template <class T>
class TextWriter;

// The longest text taken from a zero-terminated pointer.
using DEFAULT_HUGESTRING_SIZE = ARGC<0X7FFFFF>;

template <class T, class SIZE = ARGC<-2>>
class String {
    static_assert (SIZE::compile () == -2, "a String lives in a growable heap buffer");

    template <class ARG>
    static constexpr bool is_text_pointer =
        std::is_same_v<ARG, const T*> || std::is_same_v<ARG, T*> || std::is_same_v<ARG, std::nullptr_t>;

    // Room of the working buffer of make and make_by_writer.
    static constexpr int64 MAKE_CAPACITY = 8195;

public:
    class iterator {
    public:
        iterator (const String& string_, const int64& index) : mString (string_), mIndex (index) {}

        const T& operator* () const { return mString.to ().get (mIndex); }

        iterator& operator++ () {
            mIndex++;
            return *this;
        }

        bool operator== (const iterator& that) const { return mIndex == that.mIndex; }

    private:
        PhanRef<const String> mString;
        int64 mIndex;
    };

    String () = default;

    // A pointer to zero-terminated text; a null pointer gives the empty String.
    // A template, so that a literal 0 picks the count and not a null pointer.
    template <class ARG, class = std::enable_if_t<is_text_pointer<ARG>>>
    explicit String (ARG text) {
        if constexpr (!std::is_same_v<ARG, std::nullptr_t>)
            assign_units (text, plain_string_length (text));
    }

    String (const Plain<T>& text) { assign_units (text.data (), text.size ()); }

    // Room for len units, every one zero.
    // The room and its holder share one heap block: texts are made and
    // released in great numbers.
    explicit String (const int64& len) : mString (BUFFER_PACKED_TAG (), buffer_count (len)) {}

    // The capacity of the room.
    int64 size () const { return mString.size () > 0 ? mString.size () - 1 : 0; }

    // The units before the first zero. The terminator is always zero, so the
    // runtime's fast zero search never runs past the buffer.
    int64 length () const {
        if (mString.size () == 0)
            return 0;
        return int64 (std::char_traits<T>::length (units ()));
    }

    bool empty () const { return mString.size () == 0 || mString.get (0) == T (0); }

    T& get (const int64& index) & {
        dynamic_assert (index >= 0 && index < size ());
        return mString.get (index);
    }

    const T& get (const int64& index) const& {
        dynamic_assert (index >= 0 && index < size ());
        return mString.get (index);
    }

    // The whole room, the terminator excluded, so a writer can never reach it.
    Buffer<T, ARGC<-5>> raw () & {
        dynamic_assert (mString.size () > 0);
        return Buffer<T, ARGC<-5>> (BUFFER_VIEW_TAG (), reinterpret_cast<T (*)[]> (units ()), size ());
    }

    // The text only.
    Buffer<T, ARGC<-4>> raw () const& {
        dynamic_assert (mString.size () > 0);
        return Buffer<T, ARGC<-4>> (BUFFER_VIEW_TAG (), reinterpret_cast<const T (*)[]> (units ()), length ());
    }

    // The units lb to rb, both included, zero units and all.
    String segment (const int64& lb, const int64& rb) const {
        // rb < lb is the empty range; tested before any difference is formed.
        if (rb < lb)
            return String ();
        dynamic_assert (lb >= 0 && lb < size ());
        dynamic_assert (rb >= 0 && rb < size ());
        const int64 count = rb - lb + 1;
        String ret = String (count);
        for (int64 i = 0; i < count; i++)
            ret.get (i) = get (lb + i);
        return ret;
    }

    // Three-way order; a String without room orders before every other, even
    // one of empty text.
    int64 compare (const String& that) const {
        if (size () == 0)
            return that.size () > 0 ? -1 : 0;
        if (that.size () == 0)
            return 1;
        const T* const mine = units ();
        const T* const theirs = that.units ();
        // Bytes order as unsigned, as the library's string compare does.
        if constexpr (std::is_same_v<T, uint8>) {
            const int order =
                std::strcmp (reinterpret_cast<const char*> (mine), reinterpret_cast<const char*> (theirs));
            return order < 0 ? -1 : (order > 0 ? 1 : 0);
        }
        int64 i = 0;
        // A unit equal to a non-zero unit is non-zero, so both terminators
        // bound the walk.
        while (mine[i] != T (0) && mine[i] == theirs[i])
            i++;
        if (theirs[i] > mine[i])
            return -1;
        if (theirs[i] < mine[i])
            return 1;
        return 0;
    }

    // Equality of the texts alone, whatever the capacities.
    bool operator== (const String& that) const {
        const bool this_empty = empty ();
        const bool that_empty = that.empty ();
        if (this_empty || that_empty)
            return this_empty == that_empty;
        const T* const mine = units ();
        const T* const theirs = that.units ();
        int64 i = 0;
        while (mine[i] != T (0) && mine[i] == theirs[i])
            i++;
        return mine[i] == theirs[i];
    }

    // 63-bit FNV-1a of the text.
    int64 hash () const {
        const Buffer<T, ARGC<-4>> text = raw ();
        return BasicProc::mem_hash (units (), text.size ());
    }

    // Exactly the joint length; no spare room.
    String operator+ (const String& that) const {
        return joined (units_or_null (), length (), that.units_or_null (), that.length ());
    }

    String& operator+= (const String& that) {
        append (that.units_or_null (), that.length ());
        return *this;
    }

    String& operator+= (const Plain<T>& that) {
        append (that.data (), that.size ());
        return *this;
    }

    // Every element zero; the room stays.
    void clear () {
        if (mString.size () > 0)
            BasicProc::mem_fill (units (), mString.size (), T (0));
    }

    iterator begin () const { return iterator (*this, 0); }

    iterator end () const { return iterator (*this, length ()); }

    // Length of a zero-terminated text, searched within the first
    // DEFAULT_HUGESTRING_SIZE + 1 units.
    static int64 plain_string_length (const T* const& text) {
        if (text == nullptr)
            return 0;
        const int64 ret = BasicProc::mem_chr (text, DEFAULT_HUGESTRING_SIZE::compile () + 1, T (0));
        dynamic_assert (ret >= 0 && ret <= DEFAULT_HUGESTRING_SIZE::compile ());
        return ret;
    }

    // The parts written one after the other: Strings, literals, single units
    // and integers in decimal. The result keeps the working room of 8195.
    template <class... ARGS>
    static String make (const ARGS&... parts) {
        String ret = String (MAKE_CAPACITY);
        TextWriter<T> writer (ret.raw ());
        (write_part (writer, parts), ...);
        writer.write (EOS);
        return ret;
    }

    // The text that fn writes, in the same working room as make.
    static String make_by_writer (const Function<void (TextWriter<T>&)>& fn) {
        String ret = String (MAKE_CAPACITY);
        TextWriter<T> writer (ret.raw ());
        dynamic_assert (fn.exist ());
        fn.invoke (writer);
        writer.write (EOS);
        return ret;
    }

private:
    // n units need n + 1 elements; none at all for n = 0. A negative n is left
    // as it is, so the buffer refuses it.
    static int64 buffer_count (const int64& len) {
        if (len <= 0)
            return len;
        return len < VAR64_MAX ? len + 1 : len;
    }

    T* units () { return &mString.get (0); }

    const T* units () const { return &mString.get (0); }

    const T* units_or_null () const { return mString.size () > 0 ? units () : nullptr; }

    void assign_units (const T* const& src, const int64& len) {
        String copy = String (len);
        if (len > 0)
            BasicProc::mem_copy (copy.units (), src, len);
        *this = std::move (copy);
    }

    static String joined (const T* const& src1, const int64& len1, const T* const& src2, const int64& len2) {
        String ret = String (len1 + len2);
        if (len1 > 0)
            BasicProc::mem_copy (ret.units (), src1, len1);
        if (len2 > 0)
            BasicProc::mem_copy (ret.units () + len1, src2, len2);
        return ret;
    }

    // In place while the room holds the joint text, else a new String of
    // exactly the joint length. src may lie inside this String.
    void append (const T* const& src, const int64& len) {
        const int64 current_length = length ();
        if (mString.size () > 0 && len <= size () - current_length) {
            if (len > 0)
                BasicProc::mem_copy (units () + current_length, src, len);
            mString.get (current_length + len) = T (0);
            return;
        }
        *this = joined (units_or_null (), current_length, src, len);
    }

    template <class ARG>
    static void write_part (TextWriter<T>& writer, const ARG& part) {
        using ITEM = std::remove_cv_t<ARG>;
        if constexpr (std::is_same_v<ITEM, String>) {
            writer.write (part);
        } else if constexpr (std::is_same_v<ITEM, Plain<T>>) {
            for (int64 i = 0; i < part.size (); i++)
                writer.write (part[i]);
        } else if constexpr (std::is_array_v<ITEM> && is_unit_of_text<std::remove_cv_t<std::remove_extent_t<ITEM>>>) {
            // A literal, or a zero-terminated array: up to its first zero.
            for (int64 i = 0; i + 1 < int64 (std::extent_v<ITEM>) && part[i] != 0; i++)
                writer.write (T (part[i]));
        } else if constexpr (std::is_same_v<ITEM, T>) {
            writer.write (part);
        } else if constexpr (is_integer_part<ITEM>) {
            writer.write (int64 (part));
        } else {
            static_assert (sizeof (ITEM) == 0, "String::make takes Strings, literals, units and integers");
        }
    }

    // Literal units: T itself, and plain char for byte text.
    template <class U>
    static constexpr bool is_unit_of_text = std::is_same_v<U, T> ||
                                            (std::is_same_v<T, uint8> && std::is_same_v<U, char>);

    // Integers that widen to int64 without loss; character types are no numbers.
    template <class U>
    static constexpr bool is_integer_part =
        std::is_integral_v<U> && !std::is_same_v<U, bool> && !std::is_same_v<U, char> &&
        !std::is_same_v<U, signed char> && !std::is_same_v<U, unsigned char> && !std::is_same_v<U, char8_t> &&
        !std::is_same_v<U, char16_t> && !std::is_same_v<U, char32_t> && !std::is_same_v<U, wchar_t> &&
        (std::is_signed_v<U> ? sizeof (U) <= 8 : sizeof (U) < 8);

    Buffer<T, ARGC<-2>> mString;
};

// The characters of a text, as the standard library and the system calls
// take them.
inline std::string text_of (const String<char>& text) {
    return text.empty () ? std::string () : std::string (&text.get (0), std::size_t (text.length ()));
}

} // namespace QOB
