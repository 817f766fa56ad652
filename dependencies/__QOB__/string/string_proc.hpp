#pragma once

// Conversions of UTF-8 text: to UTF-16, to the local code page, and to
// numbers. The code-page half of StringProc (cvt_ws_as and its kin) comes
// from CodePageProc.

#include "string/string.hpp"
#include "string/codepage.hpp"

namespace QOB {

class StringProc : public CodePageProc {
public:
    // A lenient decoder that raises nothing: '?' stands for a code it cannot
    // represent and for a cut-off sequence; a broken byte sequence empties
    // the whole result. The result's room is the source's byte count.
    static String<char16_t> cvt_u8s_u16s (const String<uint8>& text) {
        const int64 byte_count = text.length ();
        String<char16_t> ret = String<char16_t> (byte_count);
        int64 pending = 0;
        uint32 code = 0;
        int64 iw = 0;
        for (int64 i = 0; i < byte_count; i++) {
            if (pending < 0)
                break;
            const uint8 byte = text.get (i);
            if (pending == 0) {
                if (byte <= 0x7F) {
                    ret.get (iw) = char16_t (byte);
                    iw++;
                    continue;
                }
                // 0x80 to 0xBF fall in the two-byte class: a stray continuation
                // byte opens a sequence.
                if (byte <= 0xDF) {
                    pending = 1;
                    code = byte & 0x1F;
                } else if (byte <= 0xEF) {
                    pending = 2;
                    code = byte & 0x0F;
                } else if (byte <= 0xF7) {
                    pending = 3;
                    code = byte & 0x07;
                } else if (byte <= 0xFB) {
                    pending = 4;
                    code = byte & 0x03;
                } else if (byte <= 0xFD) {
                    pending = 5;
                    code = byte & 0x01;
                } else {
                    ret.clear ();
                    pending = -1;
                }
                continue;
            }
            // Any byte up to 0xBF continues, those below 0x80 included.
            if (byte > 0xBF) {
                ret.clear ();
                pending = -1;
                continue;
            }
            code = (code << 6) | uint32 (byte & 0x3F);
            pending--;
            if (pending == 0)
                store_code (ret, iw, code);
        }
        if (pending > 0) {
            ret.get (iw) = char16_t ('?');
            iw++;
        }
        if (iw < byte_count)
            ret.get (iw) = char16_t (0);
        return ret;
    }

    // UTF-8 to UTF-16, then to the local code page.
    static String<char> cvt_u8s_as (const String<uint8>& text) {
        const String<char16_t> wide = cvt_u8s_u16s (text);
        return cvt_ws_as (wide);
    }

private:
    // Overlong forms and surrogate codes pass unchanged; a code beyond the
    // Unicode range becomes '?'.
    static void store_code (String<char16_t>& ret, int64& iw, const uint32& code) {
        if (code <= 0xFFFF) {
            ret.get (iw) = char16_t (code);
            iw++;
        } else if (code <= 0x10FFFF) {
            const uint32 offset = code - 0x10000;
            ret.get (iw) = char16_t (0xD800 | ((offset >> 10) & 0x3FF));
            ret.get (iw + 1) = char16_t (0xDC00 | (offset & 0x3FF));
            iw += 2;
        } else {
            ret.get (iw) = char16_t ('?');
            iw++;
        }
    }
};

// The integer that the whole text spells: optional sign, one or more digits,
// nothing else. Fails through the text reader's checks.
int64 text_to_int64 (const String<uint8>& text);

// The number that the whole text spells ("inf", "nan" and decimals as the
// text reader accepts them), rounded correctly to the nearest double.
double text_to_double (const String<uint8>& text);

} // namespace QOB
