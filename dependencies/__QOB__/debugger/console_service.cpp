#include "debugger/console_service.hpp"
#include "debugger/terminal.hpp"
#include "filesystem/file_descriptor.hpp"

#include <string>

#include <unistd.h>

namespace QOB {

namespace {

// Each writer's own buffer, made once and reused for every message.
constexpr int64 CONSOLE_BUFFER_SIZE = 0x800000;

// Room that buffer_size leaves for the additions of a log line.
constexpr int64 LOG_LINE_RESERVE = 8195;

struct LEVEL {
    Plain<char> mName;
    EFLAG mOption;
    int64 mAttribute;
};

constexpr LEVEL LEVEL_PRINT{"PRINT", 1, 7};
constexpr LEVEL LEVEL_FATAL{"FATAL", 2, 9};
constexpr LEVEL LEVEL_ERROR{"ERROR", 3, 12};
constexpr LEVEL LEVEL_WARN{"WARN", 4, 14};
constexpr LEVEL LEVEL_INFO{"INFO", 5, 10};
constexpr LEVEL LEVEL_DEBUG{"DEBUG", 6, 11};
constexpr LEVEL LEVEL_VERBOSE{"VERBOSE", 7, 15};

TextWriter<char> make_own_writer () {
    return TextWriter<char> (SharedRef<Buffer<char>>::make (CONSOLE_BUFFER_SIZE));
}

// "HH:MM:SS" of the local time of day.
String<char> make_time_text (const TimePoint& time) {
    String<char> ret = String<char> (32);
    TextWriter<char> writer (ret.raw ());
    const TimePoint::CALENDAR calendar = time.calendar ();
    for (int64 i = 5; i <= 7; i++) {
        if (i > 5)
            writer.write (':');
        if (calendar[i] < 10)
            writer.write ('0');
        writer.write (calendar[i]);
    }
    writer.write (EOS);
    return ret;
}

// The written text without its final NUL, as a view of characters.
Buffer<char, ARGC<-4>> text_of (const TextWriter<char>& writer) {
    const Buffer<char, ARGC<-4>> written = writer.raw ();
    const int64 length = written.size () > 0 ? written.size () - 1 : 0;
    if (length == 0)
        return Buffer<char, ARGC<-4>> ();
    return Buffer<char, ARGC<-4>> (BUFFER_VIEW_TAG (), reinterpret_cast<const char (*)[]> (&written.get (0)), length);
}

// The console handle: descriptor 1 with a release that does nothing, as
// neither attaching nor showing owns the descriptor.
UniqueRef<Private::FileDescriptor> console_handle (const bool& verify) {
    const auto attach = [&] (Private::FileDescriptor& me) {
        me.mValue = Private::CONSOLE_DESCRIPTOR;
        if (!verify)
            return;
        if (!Private::terminal_exists (me.mValue))
            me.mValue = -1;
        dynamic_assert (me != nullptr);
    };
    return UniqueRef<Private::FileDescriptor> (attach, [] (Private::FileDescriptor&) {});
}

} // namespace

class ConsoleService::Private::Implement final : public ConsoleService::Abstract {
public:
    Implement ()
        : mConsoleWriter (make_own_writer ()), mLogWriter (make_own_writer ()),
          mBufferSize (mLogWriter.size () - LOG_LINE_RESERVE), mOption (128), mLogWritten (false) {}

    // Closes the log without flushing it; the members go in reverse order.
    ~Implement () noexcept override { mLogFile = AutoRef<StreamLoader> (); }

    int64 buffer_size () const override { return mBufferSize; }

    void enable (const EFLAG& option) override {
        if (option == 0)
            mOption.clear ();
        mOption.add (option, 0);
    }

    void disable (const EFLAG& option) override {
        const int64 ix = mOption.find (option);
        if (ix != VAR_NONE)
            mOption.remove (ix);
    }

    void print (const Binder& msg) override { level_write (LEVEL_PRINT, msg); }
    void fatal (const Binder& msg) override { level_write (LEVEL_FATAL, msg); }
    void error (const Binder& msg) override { level_write (LEVEL_ERROR, msg); }
    void warn (const Binder& msg) override { level_write (LEVEL_WARN, msg); }
    void info (const Binder& msg) override { level_write (LEVEL_INFO, msg); }
    void debug (const Binder& msg) override { level_write (LEVEL_DEBUG, msg); }
    void verbose (const Binder& msg) override { level_write (LEVEL_VERBOSE, msg); }

    // An empty folder turns the log off. A changed folder closes the open
    // log; the next line opens, and rotates, the log in the new folder.
    void set_log_directory (const String<char>& dire) override {
        const String<char> absolute = FileSystemProc::absolute_path (dire);
        if (!(absolute == mLogDirectory) && mLogFile.exist ()) {
            mLogFile.to ().flush ();
            mLogFile = AutoRef<StreamLoader> ();
        }
        if (!(absolute == mLogDirectory))
            mLogFailureTold = false;
        mLogDirectory = absolute;
    }

    void log (const Plain<char>& tag, const Binder& msg) override {
        mLogWriter.reset ();
        mLogWriter.write ('[');
        mLogWriter.write (make_time_text (TimePoint::now ()));
        mLogWriter.write ("][");
        mLogWriter.write (tag);
        mLogWriter.write ("] : ");
        msg.friend_write (mLogWriter);
        mLogWriter.write (EOL);
        mLogWriter.write (EOS);
        write_log_file ();
    }

    void show () override {
        if (mConsole.exist () && mConsole.to () != nullptr)
            return;
        mConsole = console_handle (true);
    }

    void hide () override { mConsole = UniqueRef<QOB::Private::FileDescriptor> (); }

    void pause () override {
        if (!mConsole.exist ())
            return;
        const int descriptor = mConsole.to ().mValue;
        if (!QOB::Private::terminal_interactive (descriptor))
            return;
        QOB::Private::terminal_flash (descriptor);
        QOB::Private::terminal_colour (descriptor, LEVEL_PRINT.mAttribute);
        run_terminal_command ("pause");
    }

    void clear () override {
        if (mConsole.exist ())
            run_terminal_command ("cls");
    }

private:
    bool has_log_directory () const { return mLogDirectory.length () > 0; }

    void level_write (const LEVEL& level, const Binder& msg) {
        if (mOption.find (level.mOption) != VAR_NONE)
            return;
        mConsoleWriter.reset ();
        msg.friend_write (mConsoleWriter);
        mConsoleWriter.write (EOS);
        attach_console ();
        const Buffer<char, ARGC<-4>> text = text_of (mConsoleWriter);
        console_write (level, text);
        if (has_log_directory ())
            log (level.mName, ImplBinder<Buffer<char, ARGC<-4>>> (text));
    }

    void attach_console () {
        if (!mConsole.exist ())
            mConsole = console_handle (false);
    }

    // The message and one line feed; coloured, and the colour undone, only
    // on a terminal, so that redirected output stays plain text.
    void console_write (const LEVEL& level, const Buffer<char, ARGC<-4>>& text) {
        const int descriptor = mConsole.to ().mValue;
        const char* const chars = text.size () > 0 ? &text.get (0) : "";
        QOB::Private::terminal_write_line (descriptor, chars, text.size (),
                                           QOB::Private::terminal_interactive (descriptor), level.mAttribute);
    }

    // A line goes to the open file when it can; when no file is open, or the
    // write just failed, the log is rotated, reopened and the line written
    // there. A line that cannot be written either way is lost, and the
    // first such line of a log folder says why on standard error.
    void write_log_file () {
        if (!has_log_directory ())
            return;
        const Buffer<char, ARGC<-4>> text = text_of (mLogWriter);
        const Buffer<uint8, ARGC<-4>> bytes (BUFFER_VIEW_TAG (), reinterpret_cast<const uint8 (*)[]> (&text.get (0)),
                                             text.size ());
        const auto drop_log = [&] () {
            mLogFile = AutoRef<StreamLoader> ();
            mLogWritten = false;
        };
        mLogWritten = false;
        _CALL_TRY_ (
            [&] () {
                if (mLogWritten || !mLogFile.exist ())
                    return;
                mLogFile.to ().write (bytes);
                mLogWritten = true;
            },
            drop_log);
        // A failure that the system gave no reason for.
        FileOutcome failure = FileOutcome::of (FileOutcome::Kind::FAILED, EIO);
        _CALL_TRY_ (
            [&] () {
                if (mLogWritten)
                    return;
                failure = open_log_file ();
                if (failure.done ())
                    failure = mLogFile.to ().append (bytes);
                mLogWritten = failure.done ();
                if (!mLogWritten)
                    mLogFile = AutoRef<StreamLoader> ();
            },
            drop_log);
        if (!mLogWritten)
            tell_log_not_written (failure);
        if (mOption.find (OPTION_FLUSH_LOG) != VAR_NONE && mLogFile.exist ())
            mLogFile.to ().flush ();
    }

    String<char> log_file_path () const {
        String<char> ret = mLogDirectory;
        ret += "console.log";
        return ret;
    }

    // There is never more than one previous log. Why the log cannot be
    // opened, when it cannot.
    FileOutcome open_log_file () {
        const String<char> path = log_file_path ();
        String<char> old_path = mLogDirectory;
        old_path += "console.old.log";
        FileSystemProc::move_file (old_path, path);
        StreamLoader opened;
        const FileOutcome ret = StreamLoader::open (path, opened);
        if (ret.done ())
            mLogFile = AutoRef<StreamLoader>::make (opened);
        return ret;
    }

    // Once for each log folder, on standard error, which neither the
    // console nor the log is: the run goes on without its log (another
    // user's project, a folder where the log belongs), and says so.
    void tell_log_not_written (const FileOutcome& why) {
        if (mLogFailureTold)
            return;
        mLogFailureTold = true;
        const String<char> path = log_file_path ();
        const String<char> reason = reason_of (why);
        std::string line = "console.log not written : ";
        line.append (&path.get (0), std::size_t (path.length ()));
        line += " : ";
        line.append (&reason.get (0), std::size_t (reason.length ()));
        line += '\n';
        QOB::Private::terminal_write (STDERR_FILENO, line.data (), int64 (line.size ()));
    }

    static void run_terminal_command (const Plain<char>& command) {
        Array<String<char>> arguments = Array<String<char>> (1);
        arguments[0] = String<char> (command);
        GlobalRuntime::system_exec (arguments);
    }

    TextWriter<char> mConsoleWriter;
    TextWriter<char> mLogWriter;
    int64 mBufferSize;
    Set<EFLAG> mOption;
    UniqueRef<QOB::Private::FileDescriptor> mConsole;
    String<char> mLogDirectory;
    AutoRef<StreamLoader> mLogFile;
    bool mLogWritten;
    // Whether standard error was told that this log folder takes no log.
    bool mLogFailureTold = false;
};

ConsoleService::ConsoleService () : mThis (StrongRef<Private::Implement>::make ().rebind<Abstract> ()) {}

} // namespace QOB
