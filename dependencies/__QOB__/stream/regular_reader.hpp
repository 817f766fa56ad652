#pragma once

// RegularReader: the tokenizer of the module's text formats, over a
// TextReader<uint8> with a look-ahead of a few characters. A measuring read
// (number, quoted, word, line) checks a token's grammar on a private cursor
// and only records its length; the read of a String that follows consumes
// exactly that token. Skips and literals consume directly.

#include "stream/text_reader.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace QOB {

class RegularReader {
    // The look-ahead window: the count characters of the text from mHead on,
    // zeros past its end. The text already lies in memory, so the window is
    // read in place, and a copy of it is a cheap cursor for measuring.
    struct LOOK_AHEAD {
        const uint8* mText = nullptr;
        int64 mHead = 0;
        int64 mEnd = 0;
        int64 mCount = 0;

        int64 length () const { return mCount; }

        bool empty () const { return mCount == 0; }

        // Past the end: the ending item.
        const uint8& at (const int64& index) const {
            static constexpr uint8 ZERO = 0;
            const int64 r1x = mHead + index;
            return r1x < mEnd ? mText[r1x] : ZERO;
        }

        void take () { mHead++; }

        // The measuring reads use a copy as their cursor.
        const uint8& operator[] (const int64& index) const { return at (index); }

        LOOK_AHEAD& operator++ () {
            take ();
            return *this;
        }
    };

public:
    // A copy reads from a text reader of its own.
    struct HEAP_PACK {
        TextReader<uint8> mReader;

        explicit HEAP_PACK (const TextReader<uint8>& reader) : mReader (reader) {}
    };

    // Installs the spaces and escapes of the module's formats on reader (which
    // must hold none of them yet) and skips a byte-order mark.
    RegularReader (PhanRef<TextReader<uint8>>&& reader, const int64& count)
        : mReader (std::move (reader)), mHintQuoted (false), mHintLength (0) {
        dynamic_assert (count >= 1);
        auto& r1x = mReader.to ();
        auto r2x = r1x.attribute ();
        r2x.modify_space (STRU8 (32), 1);
        r2x.modify_space (STRU8 (9), 1);
        r2x.modify_space (STRU8 (11), 1);
        r2x.modify_space (STRU8 (8), 1);
        r2x.modify_space (STRU8 (13), 2);
        r2x.modify_space (STRU8 (10), 2);
        r2x.modify_space (STRU8 (12), 2);
        r2x.modify_escape_r (STRU8 ('t'), STRU8 (9));
        r2x.modify_escape_r (STRU8 ('v'), STRU8 (11));
        r2x.modify_escape_r (STRU8 ('b'), STRU8 (8));
        r2x.modify_escape_r (STRU8 ('r'), STRU8 (13));
        r2x.modify_escape_r (STRU8 ('n'), STRU8 (10));
        r2x.modify_escape_r (STRU8 ('f'), STRU8 (12));
        r2x.modify_escape_r (STRU8 ('\''), STRU8 ('\''));
        r2x.modify_escape_r (STRU8 ('\"'), STRU8 ('\"'));
        r2x.modify_escape_r (STRU8 ('/'), STRU8 ('/'));
        r2x.modify_escape_r (STRU8 ('\\'), STRU8 ('\\'));
        r1x.read (BOM);
        mCache.mText = r1x.mWrite > 0 ? &r1x.mStream.get (0) : nullptr;
        mCache.mHead = r1x.mRead;
        mCache.mEnd = r1x.mWrite;
        mCache.mCount = count;
        for (int64 i = 0; i < count; i++) {
            uint8 r3x;
            r1x.read (r3x);
        }
    }

    // An independent reader at the same position: advancing it never moves
    // the source or the source's text reader. The hint is not copied.
    RegularReader (const RegularReader& that)
        : mHeap (SharedRef<HEAP_PACK>::make (that.mReader.to ())), mReader (mHeap.to ().mReader), mCache (that.mCache),
          mHintQuoted (false), mHintLength (0) {}

    RegularReader (RegularReader&&) noexcept = default;
    RegularReader& operator= (RegularReader&&) noexcept = default;
    ~RegularReader () noexcept = default;

    // The place of the next character in the text that the reader reads.
    int64 position () const { return mCache.mHead; }

    // The look-ahead character at index; 0 is the next one.
    const uint8& get (const int64& index) const {
        dynamic_assert (index >= 0 && index < mCache.length ());
        return mCache.at (index);
    }

    const uint8& operator[] (const int64& index) const { return get (index); }

    // Consumes one character; past the end the text reader supplies zeros.
    RegularReader& operator++ () {
        dynamic_assert (!mCache.empty ());
        mCache.take ();
        // The text reader stays count characters ahead, as its users expect;
        // what it reads is already in the window.
        auto& r1x = mReader.to ();
        if (r1x.mRead < r1x.mWrite)
            r1x.mRead++;
        return *this;
    }

    // The characters from the next one up to the end of the text, for a
    // caller that takes many at once with skip; the ending item is not
    // among them.
    const uint8* window () const { return mCache.mText + mCache.mHead; }

    int64 window_length () const { return mCache.mHead < mCache.mEnd ? mCache.mEnd - mCache.mHead : 0; }

    // Consumes count characters of the window, as count steps would.
    void skip (const int64& count) {
        dynamic_assert (count >= 0 && count <= window_length ());
        mCache.mHead += count;
        auto& r1x = mReader.to ();
        r1x.mRead = std::min (r1x.mRead + count, r1x.mWrite);
    }

    // Requires and consumes the literal.
    void read (const Plain<uint8>& data) {
        for (int64 i = 0; i < data.size (); i++) {
            dynamic_assert (get (0) == data[i]);
            ++*this;
        }
    }

    // The skips walk the window and take the run at once; the ending item
    // is no space, so a run never reaches past the text.
    void read (GAP_TAG) {
        const auto r1x = mReader.to ().attribute ();
        skip_while ([&] (const uint8& item) { return r1x.varify_space (item); });
    }

    void read (GAP_SPACE_TAG) {
        const auto r1x = mReader.to ().attribute ();
        skip_while ([&] (const uint8& item) { return r1x.varify_space (item, 1); });
    }

    void read (GAP_ENDLINE_TAG) {
        const auto r1x = mReader.to ().attribute ();
        skip_while ([&] (const uint8& item) { return r1x.varify_space (item, 2); });
    }

    // [+-] digits [. digits] [(e|E) [+-] digits]; a leading 0 takes no
    // further integer digit.
    void read (NUMBER_TAG) {
        mHintQuoted = false;
        mHintLength = 0;
        auto rax = mCache;
        const auto take = [&] () {
            ++rax;
            mHintLength++;
        };
        const auto digit = [] (const uint8& item) { return item >= STRU8 ('0') && item <= STRU8 ('9'); };
        if (rax[0] == STRU8 ('+') || rax[0] == STRU8 ('-'))
            take ();
        const auto r1x = rax[0];
        dynamic_assert_as ("r1x >= STRU8 ('0') && r1x <= STRU8 ('9')", r1x >= STRU8 ('0') && r1x <= STRU8 ('9'));
        take ();
        if (r1x != STRU8 ('0')) {
            while (digit (rax[0]))
                take ();
        }
        if (rax[0] == STRU8 ('.')) {
            take ();
            while (digit (rax[0]))
                take ();
        }
        if (rax[0] == STRU8 ('e') || rax[0] == STRU8 ('E')) {
            take ();
            if (rax[0] == STRU8 ('+') || rax[0] == STRU8 ('-'))
                take ();
            dynamic_assert_as ("rax[0] >= STRU8 ('0') && rax[0] <= STRU8 ('9')",
                               rax[0] >= STRU8 ('0') && rax[0] <= STRU8 ('9'));
            while (digit (rax[0]))
                take ();
        }
    }

    // A double-quoted string; the length counts an escape pair once. Raw
    // spaces (line ends included) may stand inside, other controls may not.
    void read (QUOTED_TAG) {
        mHintQuoted = true;
        mHintLength = 0;
        auto rax = mCache;
        const auto r1x = mReader.to ().attribute ();
        dynamic_assert (rax[0] == STRU8 ('\"'));
        ++rax;
        while (rax[0] != STRU8 (0) && rax[0] != STRU8 ('\"')) {
            const auto r2x = rax[0];
            ++rax;
            if (r2x == STRU8 ('\\')) {
                r1x.convert_escape_r (rax[0]);
                ++rax;
            } else {
                dynamic_assert (!r1x.varify_control (r2x));
            }
            mHintLength++;
        }
        dynamic_assert (rax[0] == STRU8 ('\"'));
    }

    // A name: a letter or "_", then letters, digits, "_", "-", "." and ":".
    void read (WORD_TAG) {
        mHintQuoted = false;
        mHintLength = 0;
        auto rax = mCache;
        const auto r4x = rax[0];
        const auto r1x = r4x >= STRU8 ('A') && r4x <= STRU8 ('Z');
        const auto r2x = r4x >= STRU8 ('a') && r4x <= STRU8 ('z');
        const auto r3x = r4x == STRU8 ('_');
        dynamic_assert_as ("r1x || r2x || r3x", r1x || r2x || r3x);
        const auto more = [] (const uint8& item) {
            return (item >= STRU8 ('A') && item <= STRU8 ('Z')) || (item >= STRU8 ('a') && item <= STRU8 ('z')) ||
                   (item >= STRU8 ('0') && item <= STRU8 ('9')) || item == STRU8 ('_') || item == STRU8 ('-') ||
                   item == STRU8 ('.') || item == STRU8 (':');
        };
        do {
            ++rax;
            mHintLength++;
        } while (more (rax[0]));
    }

    // The rest of the line; the line end is neither counted nor consumed.
    void read (LINE_TAG) {
        mHintQuoted = false;
        mHintLength = 0;
        auto rax = mCache;
        const auto r1x = mReader.to ().attribute ();
        while (rax[0] != STRU8 (0) && !r1x.varify_space (rax[0], 2)) {
            dynamic_assert_as ("!r1x.varify_control (rax[0])", !r1x.varify_control (rax[0]));
            ++rax;
            mHintLength++;
        }
    }

    // Consumes the token that the last measuring read measured, decoding its
    // escapes, and clears the hint.
    void read (String<uint8>& data) {
        const auto r1x = mHintQuoted;
        const auto r2x = mHintLength;
        mHintQuoted = false;
        mHintLength = 0;
        if (data.size () < r2x)
            data = String<uint8> (r2x);
        data.clear ();
        const auto r3x = mReader.to ().attribute ();
        if (r1x) {
            dynamic_assert (get (0) == STRU8 ('\"'));
            ++*this;
        }
        // The measuring read has checked every character, so a token without
        // escapes is copied whole.
        int64 r5x = 0;
        if (r2x > 0 && r2x <= window_length () && std::memchr (window (), '\\', std::size_t (r2x)) == nullptr) {
            std::memcpy (&data.get (0), window (), std::size_t (r2x));
            skip (r2x);
            r5x = r2x;
        }
        for (int64 i = r5x; i < r2x; i++) {
            auto rax = get (0);
            ++*this;
            if (rax == STRU8 ('\\')) {
                const auto r4x = get (0);
                ++*this;
                rax = r3x.convert_escape_r (r4x);
            } else {
                dynamic_assert (!r3x.varify_control (rax));
            }
            data.get (i) = rax;
        }
        if (r1x) {
            dynamic_assert (get (0) == STRU8 ('\"'));
            ++*this;
        }
    }

private:
    template <class PRED>
    void skip_while (PRED&& pred) {
        const uint8* const r1x = window ();
        const int64 r2x = window_length ();
        int64 ret = 0;
        while (ret < r2x && pred (r1x[ret]))
            ret++;
        skip (ret);
    }

    SharedRef<HEAP_PACK> mHeap;
    PhanRef<TextReader<uint8>> mReader;
    LOOK_AHEAD mCache;
    bool mHintQuoted;
    int64 mHintLength;
};

} // namespace QOB
