#include "serialization/parser_value.hpp"

namespace QOB {
namespace {

// One value and nothing after it: the reader must stand at the end.
template <class T>
T read_whole_text (const String<uint8>& text) {
    // raw () refuses an empty String; its view stops at the first 0 byte.
    TextReader<uint8> reader (text.raw ());
    T ret{};
    reader.read (ret);
    reader.read (EOS);
    return ret;
}

} // namespace

int64 json_text_to_int64 (const String<uint8>& text) {
    return read_whole_text<int64> (text);
}

double json_text_to_double (const String<uint8>& text) {
    return read_whole_text<double> (text);
}

float json_text_to_float (const String<uint8>& text) {
    return read_whole_text<float> (text);
}

bool json_text_to_bool (const String<uint8>& text) {
    return read_whole_text<bool> (text);
}

String<uint8> json_text_to_string (const String<uint8>& text) {
    return text;
}

String<char> json_text_to_local_string (const String<uint8>& text) {
    return StringProc::cvt_ws_as (StringProc::cvt_u8s_u16s (text));
}

} // namespace QOB
