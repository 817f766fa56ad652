#pragma once

// The console's platform side: descriptor 1 written directly (never through
// std::cout, which the standard-stream capture redirects), with ANSI colours
// only when it is a terminal.

#include "qob_basic.hpp"

namespace QOB::Private {

inline constexpr int CONSOLE_DESCRIPTOR = 1;

// Whether the descriptor is open at all.
bool terminal_exists (const int& descriptor);

// Whether the descriptor is a terminal, which is what colours need.
bool terminal_interactive (const int& descriptor);

// Writes the text, as far as the descriptor takes it; failures
// are not reported.
void terminal_write (const int& descriptor, const char* const& text, const int64& size);

// One console line in one call: the text and a line feed, coloured with the
// ANSI sequence of a console text attribute (foreground bits 1 blue,
// 2 green, 4 red, 8 intensity) and the colour undone after it when colour is
// set.
void terminal_write_line (const int& descriptor, const char* const& text, const int64& size, const bool& colour,
                          const int64& attribute);

// The ANSI sequence of a console text attribute, left in force.
void terminal_colour (const int& descriptor, const int64& attribute);

// Asks the terminal to draw attention to its window once.
void terminal_flash (const int& descriptor);

} // namespace QOB::Private
