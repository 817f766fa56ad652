#pragma once

// TextWriter<T>: writes text into a target of fixed size that it never grows;
// writing past the end is an assertion failure. Copies share the target (and
// the shared buffer that holds it) but each has its own write position.

#include "qob_string.hpp"
#include "stream/manipulators.hpp"
#include "stream/number_text.hpp"

#include <cmath>
#include <type_traits>
#include <utility>

namespace QOB {

template <class T>
class TextWriter {
public:
    // An object that writes itself into a writer.
    class Binder : public Interface {
    public:
        virtual void friend_write (TextWriter& writer) const = 0;
    };

    struct HEAP_PACK {
        // Keeps a shared target alive while any copy of the writer exists;
        // empty for a writer over a caller's view.
        SharedRef<Buffer<T, ARGC<-2>>> mBuffer;
    };

    // Over storage that the caller keeps alive.
    explicit TextWriter (Buffer<T, ARGC<-5>>&& view)
        : mHeap (SharedRef<HEAP_PACK>::make ()), mStream (std::move (view)), mWrite (0) {}

    // Over the whole of a shared buffer; a buffer of size 0 leaves no room.
    explicit TextWriter (const SharedRef<Buffer<T, ARGC<-2>>>& buffer)
        : mHeap (SharedRef<HEAP_PACK>::make ()), mWrite (0) {
        dynamic_assert (buffer.exist ());
        mHeap.to ().mBuffer = buffer;
        auto& target = buffer.to ();
        if (target.size () > 0)
            mStream =
                Buffer<T, ARGC<-5>> (BUFFER_VIEW_TAG (), reinterpret_cast<T (*)[]> (&target.get (0)), target.size ());
    }

    TextWriter (const TextWriter&) = default;
    TextWriter (TextWriter&&) noexcept = default;
    TextWriter& operator= (TextWriter&&) noexcept = default;
    ~TextWriter () noexcept = default;

    int64 size () const { return mStream.size (); }

    int64 length () const { return mWrite; }

    // The text starts again at the first element; nothing is cleared.
    void reset () { mWrite = 0; }

    // The written text.
    Buffer<T, ARGC<-4>> raw () const {
        dynamic_assert (size () > 0);
        return Buffer<T, ARGC<-4>> (BUFFER_VIEW_TAG (), reinterpret_cast<const T (*)[]> (&mStream.get (0)), mWrite);
    }

    // The base of every other write: stores nothing when the target is full.
    void write (const T& item) {
        dynamic_assert (mWrite < mStream.size ());
        mStream.get (mWrite) = item;
        mWrite++;
    }

    // A character of a literal, written as an element of T.
    template <class U>
    requires (std::is_same_v<U, char> && !std::is_same_v<T, char>) void write (const U& item) { write (T (item)); }

    void write (const Plain<char>& text) {
        for (int64 i = 0; i < text.size (); i++)
            write (T (text[i]));
    }

    template <int64 N>
    void write (const char (&text)[N]) {
        write (Plain<char> (text));
    }

    // The text up to the first NUL; the elements written before a full target
    // stay written.
    void write (const String<T>& data) {
        const auto count = data.length ();
        dynamic_assert_as ("r1x >= 0 && r1x < VAR32_MAX", count >= 0 && count < VAR32_MAX);
        for (int64 i = 0; i < count; i++)
            write (data.get (i));
    }

    // Every element of the view, NUL elements included.
    void write (const Buffer<T, ARGC<-4>>& data) {
        for (int64 i = 0; i < data.size (); i++)
            write (data.get (i));
    }

    // A template, so that no pointer converts to it.
    template <class U>
    requires (std::is_same_v<U, bool>) void write (const U& data) {
        if (data)
            write ("true");
        else
            write ("false");
    }

    void write (const int64& data) {
        T digits[128]{};
        const Buffer<T, ARGC<-5>> scratch (BUFFER_VIEW_TAG (), reinterpret_cast<T (*)[]> (&digits), 128);
        int64 ix = 128;
        compute_write_number (data, scratch, ix);
        for (int64 i = ix; i < 128; i++)
            write (scratch.get (i));
    }

    // Smaller signed integers are widened first.
    template <class U>
    requires (std::is_integral_v<U>&& std::is_signed_v<U> && !std::is_same_v<U, char> && !std::is_same_v<U, int64> &&
              !std::is_same_v<U, T>) void write (const U& data) {
        write (int64 (data));
    }

    // 13 significant digits.
    void write (const double& data) { write_real (data, 13); }

    // 6 significant digits of the float, widened exactly.
    void write (const float& data) { write_real (double (data), 6); }

    // The NUL element; it counts in length ().
    void write (EOS_TAG) {
        auto trial = *this;
        trial.write (T (0));
        mWrite = trial.mWrite;
    }

    // CR LF, keeping one element free so that an EOS still fits.
    void write (EOL_TAG) {
        auto trial = *this;
        dynamic_assert_as ("rax.length () + 2 < rax.size ()", trial.length () + 2 < trial.size ());
        trial.write (T (13));
        trial.write (T (10));
        mWrite = trial.mWrite;
    }

    void write (const Binder& binder) { binder.friend_write (*this); }

    // The decimal text of value, written backwards so that it ends just
    // before ix; ix is left at its first character. The value itself is never
    // negated, so the most negative value is written too.
    static void compute_write_number (const int64& value, const Buffer<T, ARGC<-5>>& scratch, int64& ix) {
        const auto store = [&] (const int64& digit) {
            ix--;
            dynamic_assert (ix >= 0 && ix < scratch.size ());
            scratch.get (ix) = T (digit);
        };
        auto rest = value;
        if (rest == 0)
            store ('0');
        while (rest > 0) {
            store ('0' + rest % 10);
            rest /= 10;
        }
        if (rest < 0) {
            while (rest != 0) {
                store ('0' - rest % 10);
                rest /= 10;
            }
            store ('-');
        }
    }

    // The text of a finite real number with precision significant digits,
    // written to end just before ix as above.
    static void compute_write_number (const double& value, const int64& precision, const Buffer<T, ARGC<-5>>& scratch,
                                      int64& ix) {
        char text[48];
        const auto count = Private::real_number_text (value, precision, text);
        for (int64 i = count - 1; i >= 0; i--) {
            ix--;
            dynamic_assert (ix >= 0 && ix < scratch.size ());
            scratch.get (ix) = T (text[i]);
        }
    }

private:
    void write_real (const double& value, const int64& precision) {
        if (!std::isfinite (value)) {
            write_non_finite (value);
            return;
        }
        T digits[256]{};
        const Buffer<T, ARGC<-5>> scratch (BUFFER_VIEW_TAG (), reinterpret_cast<T (*)[]> (&digits), 256);
        int64 ix = 256;
        compute_write_number (value, precision, scratch, ix);
        for (int64 i = ix; i < 256; i++)
            write (scratch.get (i));
    }

    void write_non_finite (const double& value) {
        // Byte writers produce the module's JSON files, and JSON has no word
        // for an infinity or a NaN.
        if constexpr (std::is_same_v<T, uint8>)
            write ("null");
        else if (value > 0)
            write ("+inf");
        else if (value < 0)
            write ("-inf");
        else
            write ("nan");
    }

    SharedRef<HEAP_PACK> mHeap;
    Buffer<T, ARGC<-5>> mStream;
    int64 mWrite;
};

// The float write of the byte writer, as the JSON writers call it.
inline TextWriter<uint8>& write_float_text (TextWriter<uint8>& writer, const float& value) {
    writer.write (value);
    return writer;
}

} // namespace QOB
