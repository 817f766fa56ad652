#pragma once

// ConsoleService: the one console and log of the process. A message goes to
// the console in its level's colour and, while a log folder is set, to
// "console.log" there with the time of day and the level name. The object is
// shared by every module of the process (Singleton<ConsoleService>), so the
// slot order of Abstract and its argument types are a contract between them.

#include "qob_filesystem.hpp"
#include "qob_runtime.hpp"

#include <tuple>
#include <type_traits>

namespace QOB {

class ConsoleService {
public:
    using Binder = TextWriter<char>::Binder;

    class Abstract : public Interface {
    public:
        virtual int64 buffer_size () const = 0;
        virtual void enable (const EFLAG& option) = 0;
        virtual void disable (const EFLAG& option) = 0;
        virtual void print (const Binder& msg) = 0;
        virtual void fatal (const Binder& msg) = 0;
        virtual void error (const Binder& msg) = 0;
        virtual void warn (const Binder& msg) = 0;
        virtual void info (const Binder& msg) = 0;
        virtual void debug (const Binder& msg) = 0;
        virtual void verbose (const Binder& msg) = 0;
        virtual void set_log_directory (const String<char>& dire) = 0;
        virtual void log (const Plain<char>& tag, const Binder& msg) = 0;
        virtual void show () = 0;
        virtual void hide () = 0;
        virtual void pause () = 0;
        virtual void clear () = 0;
    };

    struct Private {
        class Implement;

        template <class... ARGS>
        class ImplBinder;
    };

    // Options with a meaning: 1 to 7 drop the level of that number
    // (PRINT .. VERBOSE), 8 flushes the log after every line.
    static constexpr EFLAG OPTION_FLUSH_LOG = 8;

    // A new console of its own; copies share it.
    ConsoleService ();

    int64 buffer_size () const { return abstract ().buffer_size (); }
    void enable (const EFLAG& option) { abstract ().enable (option); }
    void disable (const EFLAG& option) { abstract ().disable (option); }
    void print (const Binder& msg) { abstract ().print (msg); }
    void fatal (const Binder& msg) { abstract ().fatal (msg); }
    void error (const Binder& msg) { abstract ().error (msg); }
    void warn (const Binder& msg) { abstract ().warn (msg); }
    void info (const Binder& msg) { abstract ().info (msg); }
    void debug (const Binder& msg) { abstract ().debug (msg); }
    void verbose (const Binder& msg) { abstract ().verbose (msg); }
    void set_log_directory (const String<char>& dire) { abstract ().set_log_directory (dire); }
    void log (const Plain<char>& tag, const Binder& msg) { abstract ().log (tag, msg); }
    void show () { abstract ().show (); }
    void hide () { abstract ().hide (); }
    void pause () { abstract ().pause (); }
    void clear () { abstract ().clear (); }

private:
    // The implementation is shared and every call changes it.
    Abstract& abstract () const { return const_cast<StrongRef<Abstract>&> (mThis).to (); }

    StrongRef<Abstract> mThis;
};

// The arguments of one console call, written first to last. It refers to
// them without copying and lives only for the call.
template <class... ARGS>
class ConsoleService::Private::ImplBinder final : public TextWriter<char>::Binder {
public:
    explicit ImplBinder (const ARGS&... args) : mArgs (args...) {}

    void friend_write (TextWriter<char>& writer) const override {
        std::apply ([&] (const auto&... item) { (write_item (writer, item), ...); }, mArgs);
    }

private:
    static void write_item (TextWriter<char>& writer, const Plain<char>& item) {
        for (int64 i = 0; i < item.size (); i++)
            writer.write (item[i]);
    }

    template <int64 N>
    static void write_item (TextWriter<char>& writer, const char (&item)[N]) {
        write_item (writer, Plain<char> (item));
    }

    static void write_item (TextWriter<char>& writer, const String<char>& item) { writer.write (item); }

    static void write_item (TextWriter<char>& writer, const Buffer<char, ARGC<-4>>& item) { writer.write (item); }

    // Signed integers are written as int64 in decimal.
    template <class U>
    requires (std::is_integral_v<U>&& std::is_signed_v<U> && !std::is_same_v<U, char> &&
              sizeof (U) <= 8) static void write_item (TextWriter<char>& writer, const U& item) {
        writer.write (int64 (item));
    }

    std::tuple<const ARGS&...> mArgs;
};

} // namespace QOB
