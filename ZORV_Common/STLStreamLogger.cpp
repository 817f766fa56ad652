#include "STLStreamLogger.hpp"

#include "qob_debugger.hpp"

#include <cstring>
#include <iostream>

STLStreamPipe::STLStreamPipe (const QOB::SharedRef<QOB::String<char>>& buffer)
    : mMutex (QOB::RecursiveMutex::make ()), mBuffer (buffer), mPending (&mBuffer.to ().get (0)),
      mCapacity (mBuffer.to ().size () - 1), mPosition (0) {
    // No put area of the stream buffer itself: every character comes through
    // overflow or xsputn, which take the lock.
    setp (nullptr, nullptr);
}

void STLStreamPipe::attach_streams () {
    const QOB::ScopedGuard<QOB::RecursiveMutex> guard (mMutex);
    if (mSavedStreams.exist ())
        return;
    mSavedStreams = QOB::UniqueRef<SAVED_STREAMS> (
        [&] (SAVED_STREAMS& me) {
            me[0] = std::cout.rdbuf (this);
            me[1] = std::cerr.rdbuf (this);
        },
        &restore_streams);
    std::cout.clear ();
    std::cerr.clear ();
}

void STLStreamPipe::detach_streams () {
    const QOB::ScopedGuard<QOB::RecursiveMutex> guard (mMutex);
    flush_pending (FLUSH_MODE::FINAL);
    mSavedStreams = QOB::UniqueRef<SAVED_STREAMS> ();
    std::cout.clear ();
    std::cerr.clear ();
}

// An end-of-file value is a request to hand on what is pending, never a
// character to store.
STLStreamPipe::int_type STLStreamPipe::overflow (int_type c) {
    const QOB::ScopedGuard<QOB::RecursiveMutex> guard (mMutex);
    if (traits_type::eq_int_type (c, traits_type::eof ())) {
        flush_pending (FLUSH_MODE::FINAL);
        return traits_type::not_eof (c);
    }
    store (traits_type::to_char_type (c));
    return c;
}

std::streamsize STLStreamPipe::xsputn (const char_type* s, std::streamsize n) {
    const QOB::ScopedGuard<QOB::RecursiveMutex> guard (mMutex);
    for (std::streamsize i = 0; i < n; i++)
        store (s[i]);
    return n;
}

int STLStreamPipe::sync () {
    flush_pending (FLUSH_MODE::LINE);
    return 0;
}

// A full area is handed on as one piece before the next character goes in.
void STLStreamPipe::store (const char& c) {
    if (mPosition >= mCapacity && mPosition > 0)
        flush_pending (FLUSH_MODE::FINAL);
    mPending[mPosition] = c;
    mPosition++;
}

// The console ends the line itself, so a final newline is left out; a zero
// character ends the text. The text stays pending until the console took it.
void STLStreamPipe::flush_pending (const FLUSH_MODE& mode) {
    const QOB::ScopedGuard<QOB::RecursiveMutex> guard (mMutex);
    const QOB::int64 pending = mPosition;
    if (pending == 0)
        return;
    const bool ends_line = mPending[pending - 1] == '\n';
    if (mode == FLUSH_MODE::LINE && !ends_line)
        return;
    const QOB::int64 line_length = ends_line ? pending - 1 : pending;
    const void* const zero = std::memchr (mPending, 0, std::size_t (line_length));
    const QOB::int64 text_length =
        zero != nullptr ? QOB::int64 (static_cast<const char*> (zero) - mPending) : line_length;
    QOB::String<char> text = QOB::String<char> (text_length);
    if (text_length > 0)
        std::memcpy (&text.get (0), mPending, std::size_t (text_length));
    QOB::console_print (text);
    mPosition = 0;
}

void STLStreamPipe::restore_streams (SAVED_STREAMS& saved) {
    std::cout.rdbuf (saved[0]);
    std::cerr.rdbuf (saved[1]);
}

namespace ZORV {

namespace {

// Read under the console's lock, as every use of the console is.
QOB::int64 console_buffer_size () {
    QOB::Singleton<QOB::ConsoleService>::THIS_PACK& console = QOB::Singleton<QOB::ConsoleService>::instance ();
    const QOB::ScopedGuard<QOB::RecursiveMutex> guard (console.mMutex);
    return console.mValue.buffer_size ();
}

} // namespace

class STLStreamLogger::Private::Implement final : public STLStreamLogger::Abstract {
public:
    // Destroyed pipe first, then the buffer.
    struct THIS_PACK {
        QOB::SharedRef<QOB::String<char>> mBuffer;
        QOB::AutoRef<STLStreamPipe> mPipe;
    };

    // The owner holds the pack from the start, so a construction that stops
    // midway still runs the teardown over what was built.
    Implement () {
        mPack = QOB::SharedRef<THIS_PACK>::make ();
        mPackOwner =
            QOB::UniqueRef<QOB::SharedRef<THIS_PACK>> ([&] (QOB::SharedRef<THIS_PACK>& me) { me = mPack; }, &teardown);
        const QOB::int64 buffer_size = console_buffer_size ();
        mPack.to ().mBuffer = QOB::SharedRef<QOB::String<char>>::make (buffer_size);
        mPack.to ().mPipe = QOB::AutoRef<STLStreamPipe>::make (mPack.to ().mBuffer);
    }

    void attach () override { mPack.to ().mPipe.to ().attach_streams (); }

    void detach () override { mPack.to ().mPipe.to ().detach_streams (); }

private:
    // A detach that fails (no pipe yet, a console failure) is passed over:
    // destroying the pipe still gives the streams back.
    static void teardown (QOB::SharedRef<THIS_PACK>& pack) {
        QOB::_CALL_TRY_ ([&] () { pack.to ().mPipe.to ().detach_streams (); }, [] () {});
        pack.to ().mPipe = QOB::AutoRef<STLStreamPipe> ();
        pack.to ().mBuffer = QOB::SharedRef<QOB::String<char>> ();
    }

    QOB::SharedRef<THIS_PACK> mPack;
    QOB::UniqueRef<QOB::SharedRef<THIS_PACK>> mPackOwner;
};

STLStreamLogger::STLStreamLogger () : mThis (QOB::Private::make_implement<Abstract, Private::Implement> ()) {}

} // namespace ZORV
