#pragma once

// The typed read of the JSON and XML parsers, and the converters that turn
// the UTF-8 text of a leaf into a value.

#include "qob_stream.hpp"

#include <type_traits>

namespace QOB {

// Each reads the whole text, up to its first 0 byte: a blank, a second
// number or any other trailing character fails, and so does an empty text.
int64 json_text_to_int64 (const String<uint8>& text);
double json_text_to_double (const String<uint8>& text);
float json_text_to_float (const String<uint8>& text);
// Exactly "true", "TRUE", "false" or "FALSE".
bool json_text_to_bool (const String<uint8>& text);
// A copy of the text.
String<uint8> json_text_to_string (const String<uint8>& text);
// UTF-8 to UTF-16, then to the local code page.
String<char> json_text_to_local_string (const String<uint8>& text);

namespace Private {

template <class T>
struct ParserConverter;

template <auto F>
struct ParserConverterOf {
    static constexpr auto CONVERTER = F;
};

template <>
struct ParserConverter<int64> : ParserConverterOf<&json_text_to_int64> {};
template <>
struct ParserConverter<double> : ParserConverterOf<&json_text_to_double> {};
template <>
struct ParserConverter<float> : ParserConverterOf<&json_text_to_float> {};
template <>
struct ParserConverter<bool> : ParserConverterOf<&json_text_to_bool> {};
template <>
struct ParserConverter<String<uint8>> : ParserConverterOf<&json_text_to_string> {};
template <>
struct ParserConverter<String<char>> : ParserConverterOf<&json_text_to_local_string> {};

// cvt applied to the text that text () gives; any library failure on the
// way yields a copy of def. Another exception fails this read itself.
template <class T, class TEXT>
T parser_value (const TEXT& text, const T& def, const Function<T (const String<uint8>&)>& cvt) {
    T ret = def;
    _CALL_TRY_ ([&] () { ret = cvt.invoke (text ()); }, [&] () { ret = def; });
    return ret;
}

} // namespace Private
} // namespace QOB
