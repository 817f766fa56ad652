#pragma once

// TextRepeater<T>: what a hand-written JSON text needs between its members: a
// line end, the separator before every sibling but the first, and one
// indentation per open level. Written into the writer before each member and
// before each closing bracket; lock and unlock (through a ScopedGuard) enter
// and leave a level.

#include "stream/text_writer.hpp"

namespace QOB {

template <class T>
class TextRepeater : public TextWriter<T>::Binder {
public:
    TextRepeater (const String<T>& indentation, const String<T>& separator)
        : mMaxDepth (256), mIndentation (indentation), mSeparator (separator), mCounter (0),
          mFirstFlags (SharedRef<Deque<bool>>::make ()) {
        mFirstFlags.to ().add (true);
    }

    // The literals of AutoRef<TextRepeater>::make ("\t", ",").
    TextRepeater (const Plain<char>& indentation, const Plain<char>& separator)
        : TextRepeater (text_of (indentation), text_of (separator)) {}

    // Enters a level, after its opening bracket.
    void lock () {
        dynamic_assert (mCounter < mMaxDepth);
        mCounter++;
        mFirstFlags.to ().add (true);
    }

    // Leaves a level, before the item of its closing bracket, which so gets
    // no separator.
    void unlock () {
        auto& flags = mFirstFlags.to ();
        flags.pop ();
        flags.pop ();
        flags.add (true);
        mCounter--;
    }

    void friend_write (TextWriter<T>& writer) const override {
        auto& flags = mFirstFlags.to ();
        auto& first = flags.get (flags.tail ());
        if (mCounter == mMaxDepth && first) {
            first = false;
            return;
        }
        writer.write (EOL);
        if (!first)
            writer.write (mSeparator);
        first = false;
        for (int64 i = 0; i < mCounter; i++)
            writer.write (mIndentation);
    }

private:
    static String<T> text_of (const Plain<char>& text) {
        String<T> ret = String<T> (text.size ());
        for (int64 i = 0; i < text.size (); i++)
            ret.get (i) = T (text[i]);
        return ret;
    }

    int64 mMaxDepth;
    String<T> mIndentation;
    String<T> mSeparator;
    int64 mCounter;
    // One flag per level, the root included: true while the level has had no
    // item since it was opened.
    SharedRef<Deque<bool>> mFirstFlags;
};

} // namespace QOB
