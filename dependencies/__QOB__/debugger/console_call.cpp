/*
 * Forwards three fixed-signature calls to the variadic console templates, which lock the console
 * and write.
 */
#include "debugger/console_call.hpp"

namespace QOB {

void console_blank_print () {
    console_print ();
}

void print_time_cost (const Plain<char>& head, const String<char>& text) {
    console_warn (head, text);
}

void console_debug_print (const Plain<char>& text) {
    console_debug (text);
}

} // namespace QOB
