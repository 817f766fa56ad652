#pragma once

// STLStreamLogger: while attached, what anyone writes to std::cout and
// std::cerr goes to the console at PRINT, one console call per finished
// piece of text. Native libraries print their progress this way; text that
// bypasses these two streams (printf, std::clog, wide streams) is not taken.

#include "qob_thread.hpp"

#include <streambuf>

// The stream buffer that both streams write into while attached. Pending text
// is handed on when a flush finds it ending in a newline, when the buffer is
// full, and on detach. Every access holds the pipe's lock, so many threads
// may write at once.
class STLStreamPipe : public QOB::Interface, public std::basic_streambuf<char> {
public:
    // The pending area is all of buffer but its last character.
    explicit STLStreamPipe (const QOB::SharedRef<QOB::String<char>>& buffer);

    STLStreamPipe (const STLStreamPipe&) = delete;
    STLStreamPipe& operator= (const STLStreamPipe&) = delete;

    // Gives the streams their own buffers back if still attached; prints
    // nothing.
    ~STLStreamPipe () noexcept override = default;

    // Points both streams at the pipe, keeping the buffers they had. Does
    // nothing while attached, so the kept buffers are never lost.
    void attach_streams ();

    // Hands on the pending text, then gives both streams their buffers back.
    void detach_streams ();

protected:
    int_type overflow (int_type c) override;

    std::streamsize xsputn (const char_type* s, std::streamsize n) override;

    int sync () override;

private:
    using SAVED_STREAMS = QOB::Array<std::basic_streambuf<char>*, QOB::ARGC<2>>;

    enum class FLUSH_MODE { LINE, FINAL };

    // Line mode hands on only text that ends in a newline; final mode hands
    // on whatever is pending.
    void flush_pending (const FLUSH_MODE& mode);

    void store (const char& c);

    static void restore_streams (SAVED_STREAMS& saved);

    QOB::RecursiveMutex mMutex;
    QOB::SharedRef<QOB::String<char>> mBuffer;
    QOB::UniqueRef<SAVED_STREAMS> mSavedStreams;
    char* mPending;
    QOB::int64 mCapacity;
    QOB::int64 mPosition;
};

namespace ZORV {

class STLStreamLogger {
public:
    class Abstract : public QOB::Interface {
    public:
        virtual void attach () = 0;
        virtual void detach () = 0;
    };

    struct Private {
        class Implement;
    };

    // A detached logger with a pending buffer as long as the console's
    // longest message.
    STLStreamLogger ();

    void attach () { mThis.to ().attach (); }

    void detach () { mThis.to ().detach (); }

private:
    // Released while attached (an exception passing, say), the logger
    // detaches itself.
    QOB::StrongRef<Abstract> mThis;
};

} // namespace ZORV
