#pragma once

// The console call, which is how every user prints: the process's console is
// locked for the whole line, its arguments (literals, String<char>, signed
// integers and character views) are written one after the other, and the
// lock is released also when the writing fails.

#include "debugger/console_service.hpp"

namespace QOB {

namespace Private {

template <class LEVEL, class... ARGS>
inline void console_call (const LEVEL& level, const ARGS&... args) {
    Singleton<ConsoleService>::THIS_PACK& console = Singleton<ConsoleService>::instance ();
    const ScopedGuard<RecursiveMutex> guard (console.mMutex);
    const ConsoleService::Private::ImplBinder<ARGS...> message (args...);
    level (console.mValue, message);
}

} // namespace Private

template <class... ARGS>
inline void console_print (const ARGS&... args) {
    Private::console_call ([] (ConsoleService& console, const ConsoleService::Binder& msg) { console.print (msg); },
                           args...);
}

template <class... ARGS>
inline void console_fatal (const ARGS&... args) {
    Private::console_call ([] (ConsoleService& console, const ConsoleService::Binder& msg) { console.fatal (msg); },
                           args...);
}

template <class... ARGS>
inline void console_error (const ARGS&... args) {
    Private::console_call ([] (ConsoleService& console, const ConsoleService::Binder& msg) { console.error (msg); },
                           args...);
}

template <class... ARGS>
inline void console_warn (const ARGS&... args) {
    Private::console_call ([] (ConsoleService& console, const ConsoleService::Binder& msg) { console.warn (msg); },
                           args...);
}

template <class... ARGS>
inline void console_info (const ARGS&... args) {
    Private::console_call ([] (ConsoleService& console, const ConsoleService::Binder& msg) { console.info (msg); },
                           args...);
}

template <class... ARGS>
inline void console_debug (const ARGS&... args) {
    Private::console_call ([] (ConsoleService& console, const ConsoleService::Binder& msg) { console.debug (msg); },
                           args...);
}

template <class... ARGS>
inline void console_verbose (const ARGS&... args) {
    Private::console_call ([] (ConsoleService& console, const ConsoleService::Binder& msg) { console.verbose (msg); },
                           args...);
}

// An empty line at PRINT.
void console_blank_print ();

// One WARN line: the literal, then the text.
void print_time_cost (const Plain<char>& head, const String<char>& text);

// One DEBUG line of a literal.
void console_debug_print (const Plain<char>& text);

} // namespace QOB
