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
        const int64 r1x = text.length ();
        String<char16_t> ret = String<char16_t> (r1x);
        int64 r2x = 0;
        uint32 r3x = 0;
        int64 iw = 0;
        for (int64 i = 0; i < r1x; i++) {
            if (r2x < 0)
                break;
            const uint8 r4x = text.get (i);
            if (r2x == 0) {
                if (r4x <= 0x7F) {
                    ret.get (iw) = char16_t (r4x);
                    iw++;
                    continue;
                }
                // 0x80 to 0xBF fall in the two-byte class: a stray continuation
                // byte opens a sequence.
                if (r4x <= 0xDF) {
                    r2x = 1;
                    r3x = r4x & 0x1F;
                } else if (r4x <= 0xEF) {
                    r2x = 2;
                    r3x = r4x & 0x0F;
                } else if (r4x <= 0xF7) {
                    r2x = 3;
                    r3x = r4x & 0x07;
                } else if (r4x <= 0xFB) {
                    r2x = 4;
                    r3x = r4x & 0x03;
                } else if (r4x <= 0xFD) {
                    r2x = 5;
                    r3x = r4x & 0x01;
                } else {
                    ret.clear ();
                    r2x = -1;
                }
                continue;
            }
            // Any byte up to 0xBF continues, those below 0x80 included.
            if (r4x > 0xBF) {
                ret.clear ();
                r2x = -1;
                continue;
            }
            r3x = (r3x << 6) | uint32 (r4x & 0x3F);
            r2x--;
            if (r2x == 0)
                store_code (ret, iw, r3x);
        }
        if (r2x > 0) {
            ret.get (iw) = char16_t ('?');
            iw++;
        }
        if (iw < r1x)
            ret.get (iw) = char16_t (0);
        return ret;
    }

    // UTF-8 to UTF-16, then to the local code page.
    static String<char> cvt_u8s_as (const String<uint8>& text) {
        const String<char16_t> r1x = cvt_u8s_u16s (text);
        return cvt_ws_as (r1x);
    }

private:
    // Overlong forms and surrogate codes pass unchanged; a code beyond the
    // Unicode range becomes '?'.
    static void store_code (String<char16_t>& ret, int64& iw, const uint32& code) {
        if (code <= 0xFFFF) {
            ret.get (iw) = char16_t (code);
            iw++;
        } else if (code <= 0x10FFFF) {
            const uint32 r1x = code - 0x10000;
            ret.get (iw) = char16_t (0xD800 | ((r1x >> 10) & 0x3FF));
            ret.get (iw + 1) = char16_t (0xDC00 | (r1x & 0x3FF));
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
