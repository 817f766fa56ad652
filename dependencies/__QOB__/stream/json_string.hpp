#pragma once

// write_json_string: a string value in double quotes, escaped so that the text
// is valid JSON and reads back to the same bytes.

#include "stream/text_writer.hpp"

#include <array>

namespace QOB {
namespace Private {

struct JSON_ESCAPE_PACK {
    char mText[7];
    int64 mSize;
};

// The escape text of every byte, empty for a byte written as it is: the short
// escapes where JSON has one, \u00XX for the other control bytes (DEL among
// them, which the module's tokenizer refuses raw). The solidus keeps its
// escape, which the module's readers have always written and read.
inline constexpr std::array<JSON_ESCAPE_PACK, 256> JSON_ESCAPE_TABLE = [] () {
    std::array<JSON_ESCAPE_PACK, 256> ret{};
    constexpr char hex_digits[] = "0123456789abcdef";
    for (int64 i = 0; i < 0X80; i++) {
        if (i < 0X20 || i == 0X7F)
            ret[i] = JSON_ESCAPE_PACK{{'\\', 'u', '0', '0', hex_digits[i / 16], hex_digits[i % 16], 0}, 6};
    }
    const auto pair = [&] (const uint8& item, const char& letter) {
        ret[item] = JSON_ESCAPE_PACK{{'\\', letter, 0, 0, 0, 0, 0}, 2};
    };
    pair ('\t', 't');
    pair ('\b', 'b');
    pair ('\r', 'r');
    pair ('\n', 'n');
    pair ('\f', 'f');
    pair ('\"', '\"');
    pair ('/', '/');
    pair ('\\', '\\');
    return ret;
}();

} // namespace Private

inline TextWriter<uint8>& write_json_string (TextWriter<uint8>& writer, const String<uint8>& text) {
    const auto count = text.length ();
    dynamic_assert_as ("r1x >= 0 && r1x < VAR32_MAX", count >= 0 && count < VAR32_MAX);
    writer.write ('\"');
    for (int64 i = 0; i < count; i++) {
        const auto& escape = Private::JSON_ESCAPE_TABLE[text.get (i)];
        if (escape.mSize == 0) {
            writer.write (text.get (i));
            continue;
        }
        for (int64 k = 0; k < escape.mSize; k++)
            writer.write (escape.mText[k]);
    }
    writer.write ('\"');
    return writer;
}

} // namespace QOB
