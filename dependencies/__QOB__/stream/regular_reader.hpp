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
            const int64 place = mHead + index;
            return place < mEnd ? mText[place] : ZERO;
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
        auto& source = mReader.to ();
        auto attr = source.attribute ();
        attr.modify_space (STRU8 (32), 1);
        attr.modify_space (STRU8 (9), 1);
        attr.modify_space (STRU8 (11), 1);
        attr.modify_space (STRU8 (8), 1);
        attr.modify_space (STRU8 (13), 2);
        attr.modify_space (STRU8 (10), 2);
        attr.modify_space (STRU8 (12), 2);
        attr.modify_escape_r (STRU8 ('t'), STRU8 (9));
        attr.modify_escape_r (STRU8 ('v'), STRU8 (11));
        attr.modify_escape_r (STRU8 ('b'), STRU8 (8));
        attr.modify_escape_r (STRU8 ('r'), STRU8 (13));
        attr.modify_escape_r (STRU8 ('n'), STRU8 (10));
        attr.modify_escape_r (STRU8 ('f'), STRU8 (12));
        attr.modify_escape_r (STRU8 ('\''), STRU8 ('\''));
        attr.modify_escape_r (STRU8 ('\"'), STRU8 ('\"'));
        attr.modify_escape_r (STRU8 ('/'), STRU8 ('/'));
        attr.modify_escape_r (STRU8 ('\\'), STRU8 ('\\'));
        source.read (BOM);
        mCache.mText = source.mWrite > 0 ? &source.mStream.get (0) : nullptr;
        mCache.mHead = source.mRead;
        mCache.mEnd = source.mWrite;
        mCache.mCount = count;
        for (int64 i = 0; i < count; i++) {
            uint8 skipped;
            source.read (skipped);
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
        auto& source = mReader.to ();
        if (source.mRead < source.mWrite)
            source.mRead++;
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
        auto& source = mReader.to ();
        source.mRead = std::min (source.mRead + count, source.mWrite);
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
        const auto attr = mReader.to ().attribute ();
        skip_while ([&] (const uint8& item) { return attr.varify_space (item); });
    }

    void read (GAP_SPACE_TAG) {
        const auto attr = mReader.to ().attribute ();
        skip_while ([&] (const uint8& item) { return attr.varify_space (item, 1); });
    }

    void read (GAP_ENDLINE_TAG) {
        const auto attr = mReader.to ().attribute ();
        skip_while ([&] (const uint8& item) { return attr.varify_space (item, 2); });
    }

    // [+-] digits [. digits] [(e|E) [+-] digits]; a leading 0 takes no
    // further integer digit.
    void read (NUMBER_TAG) {
        mHintQuoted = false;
        mHintLength = 0;
        auto cursor = mCache;
        const auto take = [&] () {
            ++cursor;
            mHintLength++;
        };
        const auto digit = [] (const uint8& item) { return item >= STRU8 ('0') && item <= STRU8 ('9'); };
        if (cursor[0] == STRU8 ('+') || cursor[0] == STRU8 ('-'))
            take ();
        const auto first_digit = cursor[0];
        dynamic_assert_as ("r1x >= STRU8 ('0') && r1x <= STRU8 ('9')",
                           first_digit >= STRU8 ('0') && first_digit <= STRU8 ('9'));
        take ();
        if (first_digit != STRU8 ('0')) {
            while (digit (cursor[0]))
                take ();
        }
        if (cursor[0] == STRU8 ('.')) {
            take ();
            while (digit (cursor[0]))
                take ();
        }
        if (cursor[0] == STRU8 ('e') || cursor[0] == STRU8 ('E')) {
            take ();
            if (cursor[0] == STRU8 ('+') || cursor[0] == STRU8 ('-'))
                take ();
            dynamic_assert_as ("rax[0] >= STRU8 ('0') && rax[0] <= STRU8 ('9')",
                               cursor[0] >= STRU8 ('0') && cursor[0] <= STRU8 ('9'));
            while (digit (cursor[0]))
                take ();
        }
    }

    // A double-quoted string; the length counts an escape pair once. Raw
    // spaces (line ends included) may stand inside, other controls may not.
    void read (QUOTED_TAG) {
        mHintQuoted = true;
        mHintLength = 0;
        auto cursor = mCache;
        const auto attr = mReader.to ().attribute ();
        dynamic_assert (cursor[0] == STRU8 ('\"'));
        ++cursor;
        while (cursor[0] != STRU8 (0) && cursor[0] != STRU8 ('\"')) {
            const auto item = cursor[0];
            ++cursor;
            if (item == STRU8 ('\\')) {
                attr.convert_escape_r (cursor[0]);
                ++cursor;
            } else {
                dynamic_assert (!attr.varify_control (item));
            }
            mHintLength++;
        }
        dynamic_assert (cursor[0] == STRU8 ('\"'));
    }

    // A name: a letter or "_", then letters, digits, "_", "-", "." and ":".
    void read (WORD_TAG) {
        mHintQuoted = false;
        mHintLength = 0;
        auto cursor = mCache;
        const auto first = cursor[0];
        const auto is_upper = first >= STRU8 ('A') && first <= STRU8 ('Z');
        const auto is_lower = first >= STRU8 ('a') && first <= STRU8 ('z');
        const auto is_underscore = first == STRU8 ('_');
        dynamic_assert_as ("r1x || r2x || r3x", is_upper || is_lower || is_underscore);
        const auto more = [] (const uint8& item) {
            return (item >= STRU8 ('A') && item <= STRU8 ('Z')) || (item >= STRU8 ('a') && item <= STRU8 ('z')) ||
                   (item >= STRU8 ('0') && item <= STRU8 ('9')) || item == STRU8 ('_') || item == STRU8 ('-') ||
                   item == STRU8 ('.') || item == STRU8 (':');
        };
        do {
            ++cursor;
            mHintLength++;
        } while (more (cursor[0]));
    }

    // The rest of the line; the line end is neither counted nor consumed.
    void read (LINE_TAG) {
        mHintQuoted = false;
        mHintLength = 0;
        auto cursor = mCache;
        const auto attr = mReader.to ().attribute ();
        while (cursor[0] != STRU8 (0) && !attr.varify_space (cursor[0], 2)) {
            dynamic_assert_as ("!r1x.varify_control (rax[0])", !attr.varify_control (cursor[0]));
            ++cursor;
            mHintLength++;
        }
    }

    // Consumes the token that the last measuring read measured, decoding its
    // escapes, and clears the hint.
    void read (String<uint8>& data) {
        const auto was_quoted = mHintQuoted;
        const auto token_length = mHintLength;
        mHintQuoted = false;
        mHintLength = 0;
        if (data.size () < token_length)
            data = String<uint8> (token_length);
        data.clear ();
        const auto attr = mReader.to ().attribute ();
        if (was_quoted) {
            dynamic_assert (get (0) == STRU8 ('\"'));
            ++*this;
        }
        // The measuring read has checked every character, so a token without
        // escapes is copied whole.
        int64 copied = 0;
        if (token_length > 0 && token_length <= window_length () &&
            std::memchr (window (), '\\', std::size_t (token_length)) == nullptr) {
            std::memcpy (&data.get (0), window (), std::size_t (token_length));
            skip (token_length);
            copied = token_length;
        }
        for (int64 i = copied; i < token_length; i++) {
            auto item = get (0);
            ++*this;
            if (item == STRU8 ('\\')) {
                const auto letter = get (0);
                ++*this;
                item = attr.convert_escape_r (letter);
            } else {
                dynamic_assert (!attr.varify_control (item));
            }
            data.get (i) = item;
        }
        if (was_quoted) {
            dynamic_assert (get (0) == STRU8 ('\"'));
            ++*this;
        }
    }

private:
    template <class PRED>
    void skip_while (PRED&& pred) {
        const uint8* const text = window ();
        const int64 available = window_length ();
        int64 ret = 0;
        while (ret < available && pred (text[ret]))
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
