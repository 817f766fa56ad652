#pragma once

// Text streams: readers of characters, typed values and tokens over text in
// memory, a reader of binary values, and the writer of text into fixed
// buffers with its number texts, JSON string quoting and JSON layout helper.

#include "basic/types.hpp"

namespace QOB {

// The String templates name the writer before it is defined here.
template <class T>
class TextWriter;
template <class T>
class TextReader;

} // namespace QOB

#include "qob_string.hpp"
#include "stream/manipulators.hpp"
#include "stream/text_reader.hpp"
#include "stream/regular_reader.hpp"
#include "stream/byte_reader.hpp"
#include "stream/number_text.hpp"
#include "stream/text_writer.hpp"
#include "stream/text_repeater.hpp"
#include "stream/json_string.hpp"
