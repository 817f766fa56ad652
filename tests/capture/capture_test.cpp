// Standard-stream capture: what std::cout and std::cerr carry while a logger
// is attached reaches the console at PRINT, one call per finished piece;
// both streams get their own buffers back on every way out.

#include "console_log.hpp"

#include "STLStreamLogger.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

using LOGGER = QOB::AutoRef<ZORV::STLStreamLogger>;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Reads the size through with_console and so under the console's mutex. The value is carried out
// through a captured reference, because the callback returns nothing.
QOB::int64 console_buffer_size () {
    QOB::int64 ret = 0;
    with_console ([&] (QOB::ConsoleService& console) { ret = console.buffer_size (); });
    return ret;
}

// One scenario with the PRINT messages it must leave, in order. A "|" in the list comes from mark
// () and shows whether a piece arrived before or after that step.
struct CAPTURE_CASE {
    const char* mName;
    std::function<void (LOGGER&)> mScenario;
    std::vector<std::string> mPrinted;
};

// Each scenario starts with a fresh, detached logger; afterwards both
// streams must use their own buffers again.
void run_cases (const std::vector<CAPTURE_CASE>& cases) {
    // Both buffers are noted before the first case, so every case is compared with the streams'
    // state from before any logger was attached.
    std::streambuf* const cout_buffer = std::cout.rdbuf ();
    std::streambuf* const cerr_buffer = std::cerr.rdbuf ();
    for (const CAPTURE_CASE& item : cases) {
        SCOPED_TRACE (item.mName);
        const ConsoleLog log;
        quietly ([&] () {
            // The logger lives inside the quiet block and is gone before the messages are read.
            // Text that is printed only on release is therefore part of the comparison.
            LOGGER logger = LOGGER::make ();
            item.mScenario (logger);
        });
        EXPECT_EQ (log.messages (), item.mPrinted);
        EXPECT_EQ (std::cout.rdbuf (), cout_buffer);
        EXPECT_EQ (std::cerr.rdbuf (), cerr_buffer);
        // Clears error states that a scenario left on the streams, so that the next case starts
        // with streams that accept text.
        std::cout.clear ();
        std::cerr.clear ();
    }
}

// Exposes the stream buffer's overflow, which the standard streams never
// call with the end-of-file value.
class OpenPipe : public STLStreamPipe {
public:
    using STLStreamPipe::overflow;
    using STLStreamPipe::STLStreamPipe;
};

} // namespace

// The cases together give the rule for handing text on: a flush prints the pending text if it ends
// in a newline, and that one newline is dropped. Other text waits until more arrives or the logger
// is detached.
TEST (STLStreamLogger, PiecesReachTheConsoleWhenFinished) {
    run_cases ({
        {"a line and a flush",
         [] (LOGGER& logger) {
             logger.to ().attach ();
             std::cout << "abc" << std::endl;
             mark ();
             logger.to ().detach ();
         },
         {"abc", "|"}},
        {"no newline waits for detach",
         [] (LOGGER& logger) {
             logger.to ().attach ();
             // A flush alone is not enough. The text has no final newline, so the marker comes
             // first and detach prints the rest.
             std::cout << "abc" << std::flush;
             mark ();
             logger.to ().detach ();
         },
         {"|", "abc"}},
        {"lines without a flush are one piece",
         [] (LOGGER& logger) {
             logger.to ().attach ();
             std::cout << "a\nb\n";
             mark ();
             logger.to ().detach ();
         },
         {"|", "a\nb"}},
        {"the error stream flushes itself",
         [] (LOGGER& logger) {
             logger.to ().attach ();
             // std::cerr flushes after every output by default. The "x" still waits for its
             // newline, and then the piece is printed without an explicit flush.
             std::cerr << "x";
             mark ();
             std::cerr << "\n";
             mark ();
             logger.to ().detach ();
         },
         {"|", "x", "|"}},
        {"a zero character ends the text",
         [] (LOGGER& logger) {
             logger.to ().attach ();
             // The length of 6 is needed, because a string built from the bare literal would stop
             // at the zero character. The "cd" behind the zero is dropped and does not turn up at
             // detach either.
             std::cout << std::string ("ab\0cd\n", 6) << std::flush;
             logger.to ().detach ();
         },
         {"ab"}},
        {"a lone newline is an empty line",
         [] (LOGGER& logger) {
             logger.to ().attach ();
             std::cout << "\n" << std::flush;
             logger.to ().detach ();
         },
         {""}},
        {"text that bypasses the streams is not taken",
         [] (LOGGER& logger) {
             logger.to ().attach ();
             // printf writes to descriptor 1 without passing through std::cout's buffer, so the
             // text goes to the null device that quietly has put there.
             std::printf ("native\n");
             std::fflush (stdout);
             std::cout << "captured" << std::endl;
             logger.to ().detach ();
         },
         {"captured"}},
    });
}

TEST (STLStreamLogger, AttachAndDetachInEveryOrder) {
    run_cases ({
        {"detach without attach",
         [] (LOGGER& logger) {
             logger.to ().detach ();
             mark ();
         },
         {"|"}},
        {"attached twice in turn",
         [] (LOGGER& logger) {
             logger.to ().attach ();
             std::cout << "1" << std::endl;
             logger.to ().detach ();
             // Between the two attachments the stream has its own buffer again, so this line must
             // not reach the console log.
             std::cout << "between" << std::endl;
             logger.to ().attach ();
             std::cout << "2" << std::endl;
             logger.to ().detach ();
             std::cout << "after" << std::endl;
         },
         {"1", "2"}},
        // A second attach must not lose the buffers kept by the first.
        {"a second attach changes nothing",
         [] (LOGGER& logger) {
             logger.to ().attach ();
             logger.to ().attach ();
             std::cout << "a" << std::endl;
             // Attachments are not counted: one detach ends both, and the next line already goes
             // to the stream's own buffer.
             logger.to ().detach ();
             std::cout << "after" << std::endl;
         },
         {"a"}},
        {"released while attached",
         [] (LOGGER& logger) {
             logger.to ().attach ();
             std::cout << "pending";
             // Assigning an empty reference releases the logger without a detach. The release
             // itself must print the pending text and give the streams their buffers back.
             logger = LOGGER ();
             std::cout << "after" << std::endl;
         },
         {"pending"}},
        {"released by an exception",
         [] (LOGGER& logger) {
             try {
                 // The logger moves into the try block so that unwinding destroys it before the
                 // handler runs. The handler's output then goes to the restored buffer and is not
                 // logged.
                 LOGGER owner = std::move (logger);
                 owner.to ().attach ();
                 std::cerr << "failing";
                 dynamic_assert (false);
             } catch (const QOB::Exception&) {
                 std::cout << "after" << std::endl;
             }
         },
         {"failing"}},
        {"nested loggers",
         [] (LOGGER& outer) {
             outer.to ().attach ();
             std::cout << "outer ";
             // The inner logger takes over while "outer " is still pending in the outer one. Its
             // detach puts the outer pipe back, so "again" joins the waiting text and the outer
             // piece is printed last, as "outer again".
             LOGGER inner = LOGGER::make ();
             inner.to ().attach ();
             std::cout << "inner" << std::endl;
             inner.to ().detach ();
             std::cout << "again" << std::endl;
             outer.to ().detach ();
         },
         {"inner", "outer again"}},
    });
}

TEST (STLStreamLogger, ErrorStatesAreClearedByAttachAndDetach) {
    const ConsoleLog log;
    // The states are stored here and checked after the quiet block, since a failure message
    // printed inside it would be lost with descriptor 1.
    std::ios_base::iostate states[4] = {};
    quietly ([&] () {
        LOGGER logger = LOGGER::make ();
        std::cout.setstate (std::ios_base::badbit);
        std::cerr.setstate (std::ios_base::failbit);
        logger.to ().attach ();
        states[0] = std::cout.rdstate ();
        states[1] = std::cerr.rdstate ();
        // A stream with badbit set drops what is written to it, so this line reaches the console
        // only if attach has cleared the state.
        std::cout << "written" << std::endl;
        std::cout.setstate (std::ios_base::failbit);
        std::cerr.setstate (std::ios_base::badbit);
        logger.to ().detach ();
        states[2] = std::cout.rdstate ();
        states[3] = std::cerr.rdstate ();
    });
    for (const std::ios_base::iostate& item : states)
        EXPECT_EQ (item, std::ios_base::goodbit);
    EXPECT_THAT (log.messages (), ElementsAre ("written"));
}

// A full area is handed on as one piece (less a final newline) before the
// next character becomes the first pending one.
TEST (STLStreamLogger, FullAreaIsPrintedWhole) {
    const QOB::int64 buffer_size = console_buffer_size ();
    // With more than two characters of room, full_line holds at least one x before its newline.
    ASSERT_GT (buffer_size, 2);
    // The pending area takes one character less than the console's buffer size. With a size of 16
    // the text would be 15 x, and full_line 14 x and a newline, so both fill the area exactly.
    const std::string full_text (std::size_t (buffer_size - 1), 'x');
    const std::string full_line = std::string (std::size_t (buffer_size - 2), 'x') + "\n";
    run_cases ({
        {"full of text",
         [&] (LOGGER& logger) {
             logger.to ().attach ();
             // The "y" no longer fits, which pushes the full text out before the marker although
             // there was no newline and no flush.
             std::cout << full_text << "y";
             mark ();
             logger.to ().detach ();
         },
         {full_text, "|", "y"}},
        {"full up to a newline",
         [&] (LOGGER& logger) {
             logger.to ().attach ();
             std::cout << full_line << "y";
             mark ();
             logger.to ().detach ();
         },
         {full_line.substr (0, full_line.size () - 1), "|", "y"}},
    });
}

TEST (STLStreamLogger, EndOfFileIsNoCharacter) {
    const ConsoleLog log;
    STLStreamPipe::int_type returned = 0;
    quietly ([&] () {
        // A small pipe behind a stream of its own keeps std::cout and std::cerr out of this test.
        OpenPipe pipe (QOB::SharedRef<QOB::String<char>>::make (QOB::int64 (16)));
        std::ostream stream (&pipe);
        stream << "ab";
        // End of file as the argument means that there is no character to add: the pending "ab" is
        // handed on and nothing is stored in its place. The result must differ from end of file,
        // which would report a failure.
        returned = pipe.overflow (STLStreamPipe::traits_type::eof ());
        mark ();
        stream << "c";
        pipe.detach_streams ();
    });
    EXPECT_FALSE (STLStreamPipe::traits_type::eq_int_type (returned, STLStreamPipe::traits_type::eof ()));
    EXPECT_THAT (log.messages (), ElementsAre ("ab", "|", "c"));
}

TEST (STLStreamLogger, PipeNeedsRoom) {
    try {
        // A buffer of size 0 has no room for even one character, so the constructor must throw
        // before the line with FAIL is reached.
        OpenPipe pipe (QOB::SharedRef<QOB::String<char>>::make (QOB::int64 (0)));
        FAIL () << "a pipe without room was built";
    } catch (const QOB::Exception& e) {
        EXPECT_THAT (e.message (),
                     ::testing::HasSubstr ("dynamic_assert failed : index >= 0 && index < size () : at "));
    }
}

namespace {

std::atomic<QOB::int64> gLargestZeroedBlock{0};

// Stands in for the heap's zeroing allocation and notes the largest size asked for. The second
// argument is ignored, and the block comes from calloc so that plain_free can release it.
void* recording_calloc (std::size_t size, std::size_t) noexcept {
    if (QOB::int64 (size) > gLargestZeroedBlock.load ())
        gLargestZeroedBlock.store (QOB::int64 (size));
    return std::calloc (1, size);
}

void* plain_malloc (std::size_t size, std::size_t) noexcept {
    return std::malloc (size);
}

void plain_free (void* block, std::size_t) noexcept {
    std::free (block);
}

} // namespace

// The pending buffer is megabytes long and mostly never written: it comes
// zeroed from calloc, which leaves its pages untouched until used.
TEST (STLStreamLogger, PendingBufferIsLazilyZeroed) {
    const QOB::int64 buffer_size = console_buffer_size ();
    // The heap takes a source by reference and hands the former one back the same way, so this one
    // is static and stays valid for as long as it may be in use.
    static constexpr QOB::GlobalHeap::Source source{&plain_malloc, &plain_free, &recording_calloc};
    const QOB::GlobalHeap::Source& previous = QOB::GlobalHeap::exchange_source (source);
    gLargestZeroedBlock.store (0);
    { const LOGGER logger = LOGGER::make (); }
    // The former source returns only after the logger above is destroyed, so blocks taken from the
    // replacement source are released through it too.
    QOB::GlobalHeap::exchange_source (previous);
    EXPECT_GE (gLargestZeroedBlock.load (), buffer_size);
}
