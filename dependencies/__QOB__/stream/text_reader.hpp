#pragma once

// TextReader<T>: reads characters and typed values from text that already lies
// in memory. Copies are cheap and share one attribute state (the space and
// escape tables), so a read that must not consume what it rejects works on a
// copy and commits by taking over the copy's position.

#include "qob_string.hpp"
#include "math/math_proc.hpp"
#include "stream/manipulators.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace QOB {

template <class T>
class TextReader;

class RegularReader;

namespace Private {

template <class READER>
class Attribute;

} // namespace Private

template <class T>
class TextReader {
    static_assert (sizeof (T) == 1, "a text reader reads 8-bit units");

public:
    using REAL = T;

    // The attribute tables, indexed by the unit's byte value.
    struct HEAP_PACK {
        std::array<bool, 256> mIsSpace{};
        std::array<int32, 256> mSpaceKind{};
        // The replacement of each escape letter, VAR_NONE where there is none.
        std::array<int64, 256> mEscape;

        HEAP_PACK () { mEscape.fill (VAR_NONE); }
    };

    explicit TextReader (Buffer<T, ARGC<-4>>&& view)
        : mHeap (SharedRef<HEAP_PACK>::make ()), mStream (std::move (view)), mRead (0), mWrite (mStream.size ()) {}

    TextReader (const TextReader&) = default;
    TextReader (TextReader&&) noexcept = default;
    TextReader& operator= (TextReader&&) noexcept = default;
    ~TextReader () noexcept = default;

    Private::Attribute<TextReader> attribute () const { return Private::Attribute<TextReader> (mHeap.to ()); }

    // Past the end every read yields the ending item 0 and nothing moves.
    void read (T& item) {
        if (mRead < mWrite) {
            item = mStream.get (mRead);
            mRead++;
            return;
        }
        item = T (0);
    }

    // Skips a whole three-byte UTF-8 byte-order mark, and nothing else.
    void read (BOM_TAG) {
        auto trial = *this;
        T unit;
        trial.read (unit);
        if (unit != T (0XEF))
            return;
        trial.read (unit);
        if (unit != T (0XBB))
            return;
        trial.read (unit);
        if (unit != T (0XBF))
            return;
        mRead = trial.mRead;
    }

    void read (GAP_TAG) {
        const auto attr = attribute ();
        // The ending item is never a space, so the end stops the run.
        while (attr.varify_space (peek ()))
            mRead++;
    }

    void read (EOS_TAG) {
        const auto attr = attribute ();
        auto trial = *this;
        T item;
        trial.read (item);
        dynamic_assert_as ("rbx == r1x.varify_ending_item ()", item == attr.varify_ending_item ());
        mRead = trial.mRead;
    }

    // The run of characters up to the next space or the end; the space stays.
    void read (String<T>& data) {
        const auto count = count_chars_until_end ();
        dynamic_assert_as ("r1x >= 0 && r1x < VAR32_MAX", count >= 0 && count < VAR32_MAX);
        if (data.size () < count)
            data = String<T> (count);
        data.clear ();
        for (int64 i = 0; i < count; i++)
            read (data.get (i));
    }

    // The characters before the next 0 or space, counted without moving.
    int64 count_chars_until_end () const {
        const auto attr = attribute ();
        int64 ret = 0;
        for (int64 i = mRead; i < mWrite; i++) {
            const T item = mStream.get (i);
            if (item == attr.varify_ending_item () || attr.varify_space (item))
                break;
            ret++;
        }
        return ret;
    }

    // "true", "TRUE", "false" or "FALSE"; nothing after the word is looked at.
    void read (bool& data) {
        T letter;
        read (letter);
        const auto is_true = letter == REAL ('t') || letter == REAL ('T');
        const auto is_false = letter == REAL ('f') || letter == REAL ('F');
        dynamic_assert (is_true || is_false);
        if (letter == REAL ('t')) {
            read (letter);
            dynamic_assert (letter == REAL ('r'));
            read (letter);
            dynamic_assert (letter == REAL ('u'));
            read (letter);
            dynamic_assert (letter == REAL ('e'));
        } else if (letter == REAL ('T')) {
            read (letter);
            dynamic_assert (letter == REAL ('R'));
            read (letter);
            dynamic_assert (letter == REAL ('U'));
            read (letter);
            dynamic_assert (letter == REAL ('E'));
        } else if (letter == REAL ('f')) {
            read (letter);
            dynamic_assert_as ("rax == REAL ('a')", letter == REAL ('a'));
            read (letter);
            dynamic_assert (letter == REAL ('l'));
            read (letter);
            dynamic_assert (letter == REAL ('s'));
            read (letter);
            dynamic_assert (letter == REAL ('e'));
        } else {
            read (letter);
            dynamic_assert_as ("rax == REAL ('A')", letter == REAL ('A'));
            read (letter);
            dynamic_assert (letter == REAL ('L'));
            read (letter);
            dynamic_assert (letter == REAL ('S'));
            read (letter);
            dynamic_assert (letter == REAL ('E'));
        }
        data = is_true;
    }

    void read (int& data) {
        int64 wide;
        read (wide);
        dynamic_assert_as ("r1x >= VAR32_MIN && r1x <= VAR32_MAX", wide >= VAR32_MIN && wide <= VAR32_MAX);
        data = int (wide);
    }

    // An optional sign and decimal digits; the magnitude is at most 2^63 - 1
    // for both signs.
    void read (int64& data) {
        T top;
        read (top);
        bool negative = false;
        if (top == REAL ('-') || top == REAL ('+')) {
            negative = top == REAL ('-');
            read (top);
        }
        compute_read_number (data, top);
        if (negative)
            data = -data;
    }

    // top is the first digit, already read; the first non-digit stays unread.
    void compute_read_number (int64& data, T& top) {
        const auto attr = attribute ();
        dynamic_assert_as ("r1x.varify_number_item (top)", attr.varify_number_item (top));
        data = int64 (top - REAL ('0'));
        while (attr.varify_number_item (peek ())) {
            const auto digit = int64 (peek () - REAL ('0'));
            const auto limit = (VAR64_MAX - digit) / 10;
            dynamic_assert_as ("data <= r2x", data <= limit);
            data = data * 10 + digit;
            mRead++;
        }
    }

    void read (float& data) {
        double wide;
        read (wide);
        if (std::isfinite (wide))
            dynamic_assert_as ("r1x >= VAL32_MIN && r1x <= VAL32_MAX", wide >= VAL32_MIN && wide <= VAL32_MAX);
        data = float (wide);
    }

    // A decimal number, "inf" or "nan" (the latter reads as zero), each in one
    // case, after an optional sign. A minus flips the sign of the result.
    void read (double& data) {
        T top;
        read (top);
        bool negative = false;
        if (top == REAL ('+') || top == REAL ('-')) {
            negative = top == REAL ('-');
            read (top);
        }
        T letter;
        if (top == REAL ('i')) {
            read (letter);
            dynamic_assert_as ("rax == REAL ('n')", letter == REAL ('n'));
            read (letter);
            dynamic_assert_as ("rax == REAL ('f')", letter == REAL ('f'));
            data = std::numeric_limits<double>::infinity ();
        } else if (top == REAL ('I')) {
            read (letter);
            dynamic_assert_as ("rax == REAL ('N')", letter == REAL ('N'));
            read (letter);
            dynamic_assert_as ("rax == REAL ('F')", letter == REAL ('F'));
            data = std::numeric_limits<double>::infinity ();
        } else if (top == REAL ('n')) {
            read (letter);
            dynamic_assert_as ("rax == REAL ('a')", letter == REAL ('a'));
            read (letter);
            dynamic_assert_as ("rax == REAL ('n')", letter == REAL ('n'));
            data = 0.0;
        } else if (top == REAL ('N')) {
            read (letter);
            dynamic_assert_as ("rax == REAL ('A')", letter == REAL ('A'));
            read (letter);
            dynamic_assert_as ("rax == REAL ('N')", letter == REAL ('N'));
            data = 0.0;
        } else {
            const auto starts_number = attribute ().varify_number_item (top);
            dynamic_assert_as ("r3x", starts_number);
            compute_read_number (data, top);
        }
        if (negative)
            data = -data;
    }

    // Digits, an optional fraction and an optional exponent, gathered into a
    // decimal record {mantissa, exponent} and converted with correct rounding.
    void compute_read_number (double& data, T& top) {
        const auto attr = attribute ();
        dynamic_assert_as ("r1x.varify_number_item (top)", attr.varify_number_item (top));
        // The number's text starts at top, the last character read.
        const auto text_begin = mRead - 1;
        auto trial = *this;
        // Takes top into the number and reads the next character into top.
        const auto next = [&] () {
            mRead = trial.mRead;
            trial.read (top);
        };
        int64 mantissa = 0;
        int64 exponent = 0;
        // Set once a digit no longer fits the mantissa: from then on the
        // record only tracks the magnitude and the text decides the value.
        bool overflowed = false;
        while (top == REAL ('0'))
            next ();
        while (attr.varify_number_item (top)) {
            const auto digit = int64 (top - REAL ('0'));
            if (!overflowed && mantissa <= (VAR64_MAX - digit) / 10)
                mantissa = mantissa * 10 + digit;
            else {
                overflowed = true;
                exponent++;
            }
            next ();
        }
        if (top == REAL ('.')) {
            next ();
            dynamic_assert_as ("r1x.varify_number_item (top)", attr.varify_number_item (top));
            while (attr.varify_number_item (top)) {
                const auto digit = int64 (top - REAL ('0'));
                if (!overflowed && mantissa <= (VAR64_MAX - digit) / 10) {
                    mantissa = mantissa * 10 + digit;
                    exponent--;
                } else {
                    overflowed = true;
                }
                next ();
            }
        }
        if (top == REAL ('e') || top == REAL ('E')) {
            int written_exponent;
            trial.read (written_exponent);
            exponent += written_exponent;
            mRead = trial.mRead;
        }
        if (!overflowed) {
            data = MathProc::ieee754_encode (MathProc::decimal_to_binary (MathProc::RECORD ({mantissa, exponent, 0})));
            return;
        }
        data = convert_long_number (text_begin, mantissa, exponent);
    }

private:
    T peek () const { return mRead < mWrite ? mStream.get (mRead) : T (0); }

    // A number whose digits overflowed the mantissa, converted from its text
    // from begin to the read position; mantissa and exponent give its
    // magnitude.
    double convert_long_number (const int64& begin, const int64& mantissa, const int64& exponent) const {
        const auto first = reinterpret_cast<const char*> (&mStream.get (begin));
        const auto last = first + (mRead - begin);
        double ret = 0;
        const auto conversion = std::from_chars (first, last, ret);
        if (conversion.ec != std::errc::result_out_of_range) {
            dynamic_assert (conversion.ec == std::errc () && conversion.ptr == last);
            return ret;
        }
        int64 magnitude = exponent;
        for (auto i = mantissa; i >= 10; i /= 10)
            magnitude++;
        if (magnitude < 0)
            return 0.0;
        // Too large for a double: refused by the encoding, as a short number is.
        return MathProc::ieee754_encode (MathProc::RECORD ({1, 1024, 0}));
    }

    SharedRef<HEAP_PACK> mHeap;
    Buffer<T, ARGC<-4>> mStream;
    int64 mRead;
    int64 mWrite;

    // Reads its look-ahead straight from the text in memory.
    friend class QOB::RegularReader;
};

namespace Private {

// Works on the shared tables of one reader (and of all its copies).
template <class T>
class Attribute<TextReader<T>> {
    using HEAP_PACK = typename TextReader<T>::HEAP_PACK;

public:
    explicit Attribute (HEAP_PACK& pack) : mPack (&pack) {}

    T varify_ending_item () const { return T (0); }

    bool varify_number_item (const T& item) const { return item >= T ('0') && item <= T ('9'); }

    bool varify_space (const T& item) const { return mPack->mIsSpace[uint8 (item)]; }

    bool varify_space (const T& item, const int32& kind) const {
        return varify_space (item) && mPack->mSpaceKind[uint8 (item)] == kind;
    }

    // Below 33 or 127, and not a space.
    bool varify_control (const T& item) const {
        const auto code = uint8 (item);
        return (code < 33 || code == 127) && !varify_space (item);
    }

    void modify_space (const T& item, const int32& kind) {
        dynamic_assert (item != varify_ending_item ());
        dynamic_assert (!varify_space (item));
        mPack->mIsSpace[uint8 (item)] = true;
        mPack->mSpaceKind[uint8 (item)] = kind;
    }

    // A backslash followed by letter stands for replacement.
    void modify_escape_r (const T& letter, const T& replacement) {
        dynamic_assert (replacement != varify_ending_item ());
        dynamic_assert (mPack->mEscape[uint8 (letter)] == VAR_NONE);
        mPack->mEscape[uint8 (letter)] = int64 (uint8 (replacement));
    }

    T convert_escape_r (const T& letter) const {
        const auto ix = mPack->mEscape[uint8 (letter)];
        dynamic_assert (ix != VAR_NONE);
        return T (ix);
    }

private:
    HEAP_PACK* mPack;
};

// One value that the whole text spells: after it the reader must stand at
// the end.
template <class T>
T read_whole_text (const String<uint8>& text) {
    // raw () refuses an empty String; its view stops at the first 0 byte.
    TextReader<uint8> reader (text.raw ());
    T ret{};
    reader.read (ret);
    reader.read (EOS);
    return ret;
}

} // namespace Private

} // namespace QOB
