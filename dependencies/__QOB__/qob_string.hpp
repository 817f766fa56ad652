#pragma once

// Strings and their conversions: String, the UTF-8 decoder, the code-page
// conversions and the number converters.

#include "qob_array.hpp"
#include "string/string.hpp"
#include "string/codepage.hpp"
#include "string/string_proc.hpp"

// String::make writes through TextWriter, which the text streams define on
// top of the strings; including them last gives every user of this header a
// working make.
#include "qob_stream.hpp"
