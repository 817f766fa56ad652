#pragma once

// GlobalRuntime: queries and commands of the running process. Commands run
// as an argument vector, never through a shell, so every argument reaches the
// program whole, whatever characters it holds.

#include "array/array.hpp"
#include "string/string.hpp"

namespace QOB {

class GlobalRuntime {
public:
    // Runs args[0] (looked up on PATH) with the arguments that follow, in the
    // current directory and environment, waits for it without a time limit
    // and returns its exit code; a signal that ends it gives 128 + its number.
    // With a standard output, a program that cannot be started gives 127 (not
    // found) or 126, as a command processor reports it, and the single words
    // "pause" and "cls" act on the terminal instead. Without one, a program
    // that cannot be started is an assertion failure.
    static int64 system_exec (const Array<String<char>>& args);

    // Resident memory of the process in bytes; 0 when it cannot be read.
    static int64 process_working_set ();

    // Logical processors; 0 when the platform cannot tell.
    static int64 hardware_concurrency ();
};

} // namespace QOB
