/*
 * Gives each leaf type a plain function whose address ParserConverter can hold as CONVERTER;
 * parser_value invokes it, so a library failure raised here becomes the caller's default.
 */
#include "serialization/parser_value.hpp"

namespace QOB {

int64 json_text_to_int64 (const String<uint8>& text) {
    return Private::read_whole_text<int64> (text);
}

double json_text_to_double (const String<uint8>& text) {
    return Private::read_whole_text<double> (text);
}

float json_text_to_float (const String<uint8>& text) {
    return Private::read_whole_text<float> (text);
}

bool json_text_to_bool (const String<uint8>& text) {
    // A leaf "1" fails here, so a read with default true gives true.
    return Private::read_whole_text<bool> (text);
}

String<uint8> json_text_to_string (const String<uint8>& text) {
    return text;
}

String<char> json_text_to_local_string (const String<uint8>& text) {
    return StringProc::cvt_ws_as (StringProc::cvt_u8s_u16s (text));
}

} // namespace QOB
