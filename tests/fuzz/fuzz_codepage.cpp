// The code-page conversions under the locale names that choose each way (the
// first input byte picks one through the locale test seam; the rest is the
// text). The UTF-8 ways pass valid UTF-8 through unchanged both ways, UTF-16
// and UTF-8 convert into each other without loss, ASCII passes as it is, and
// every result fits the room that its conversion gives it.

#include "fuzz_support.hpp"

namespace {

using namespace fuzz_support;
using QOB::CodePageProc;
using QOB::String;
using QOB::StringProc;

// UTF-8 ways, the code page 936 table, and names left to the runtime.
constexpr const char* LOCALE_NAMES[] = {
    "C",
    "POSIX",
    "en_US.UTF-8",
    "zh_CN.utf8",
    "C.UTF-8",
    "zh_CN.GBK",
    "zh_CN.gb2312",
    "zh_CN.GB18030",
    "Chinese_China.936",
    "zh_CN",
    "en_US.ISO-8859-1",
    "de_DE.utf8@euro",
};

const char* gLocaleName = "C";

const char* fuzz_locale_name () {
    return gLocaleName;
}

bool is_utf8_way (const std::string_view& name) {
    return name == "C" || name == "POSIX" || name.find (".UTF-8") != std::string_view::npos ||
           name.find (".utf8") != std::string_view::npos;
}

// Shortest forms of code points up to U+10FFFF, no surrogates, no zero.
bool is_valid_utf8 (const std::string& text) {
    std::size_t i = 0;
    while (i < text.size ()) {
        const auto r1x = uint8 (text[i]);
        const int r2x = r1x < 0x80                     ? 0
                        : (r1x >= 0xC2 && r1x <= 0xDF) ? 1
                        : (r1x >= 0xE0 && r1x <= 0xEF) ? 2
                        : (r1x >= 0xF0 && r1x <= 0xF4) ? 3
                                                       : -1;
        if (r1x == 0 || r2x < 0 || i + std::size_t (r2x) >= text.size ())
            return false;
        uint32_t r3x = r2x == 0 ? r1x : r1x & (0x3F >> r2x);
        for (int k = 1; k <= r2x; k++) {
            const auto r4x = uint8 (text[i + std::size_t (k)]);
            if ((r4x & 0xC0) != 0x80)
                return false;
            r3x = (r3x << 6) | (r4x & 0x3F);
        }
        const uint32_t r5x[] = {0, 0x80, 0x800, 0x10000};
        if (r3x < r5x[r2x] || r3x > 0x10FFFF || (r3x >= 0xD800 && r3x <= 0xDFFF))
            return false;
        i += std::size_t (r2x) + 1;
    }
    return true;
}

// Units without a zero and without a surrogate that is not in a pair.
bool is_valid_utf16 (const String<char16_t>& text) {
    const int64 r1x = text.length ();
    for (int64 i = 0; i < r1x; i++) {
        const char16_t r2x = text.get (i);
        if (r2x >= 0xDC00 && r2x <= 0xDFFF)
            return false;
        if (r2x >= 0xD800 && r2x <= 0xDBFF) {
            if (i + 1 >= r1x || text.get (i + 1) < 0xDC00 || text.get (i + 1) > 0xDFFF)
                return false;
            i++;
        }
    }
    return true;
}

String<char16_t> units_of (const std::string_view& bytes) {
    String<char16_t> ret (int64 (bytes.size () / 2));
    for (std::size_t i = 0; i + 1 < bytes.size (); i += 2)
        ret.get (int64 (i / 2)) = char16_t (uint8 (bytes[i]) | (uint8 (bytes[i + 1]) << 8));
    return ret;
}

template <class T>
bool same_units (const String<T>& a, const String<T>& b) {
    if (a.length () != b.length ())
        return false;
    for (int64 i = 0; i < a.length (); i++) {
        if (a.get (i) != b.get (i))
            return false;
    }
    return true;
}

void check_conversions (const std::string_view& name, const std::string_view& bytes) {
    const String<char> r1x = string_of<char> (bytes);
    const String<uint8> r2x = string_of<uint8> (bytes);
    const std::string r3x = text_of (r1x);
    String<char16_t> r4x;
    runs_or_fails ([&] () { r4x = CodePageProc::cvt_as_ws (r1x); });
    runs_or_fails ([&] () { static_cast<void> (CodePageProc::cvt_ws_as (r4x)); });
    runs_or_fails ([&] () { static_cast<void> (StringProc::cvt_u8s_as (r2x)); });
    runs_or_fails ([&] () { static_cast<void> (QOB::json_text_to_local_string (r2x)); });
    if (is_utf8_way (name) && is_valid_utf8 (r3x)) {
        String<char> r5x;
        check (runs_or_fails ([&] () { r5x = CodePageProc::cvt_ws_as (CodePageProc::cvt_as_ws (r1x)); }) &&
                   text_of (r5x) == r3x,
               "UTF-8 way changes valid UTF-8");
    }
    // The table itself, whatever the locale.
    const String<char16_t> r6x = QOB::gbk_table_decode (r1x);
    check (r6x.length () <= r1x.length (), "decoded text longer than its bytes");
    const String<char16_t> r7x = units_of (bytes);
    const String<char> r8x = QOB::gbk_table_encode (r7x);
    check (r8x.length () <= 2 * r7x.length (), "encoded text longer than two bytes a unit");
    // ASCII, and UTF-8 against UTF-16.
    String<uint8> r9x;
    const bool r10x = runs_or_fails ([&] () { r9x = CodePageProc::cvt_uas_u8s (r1x); });
    bool r11x = true;
    for (const char i : r3x)
        r11x = r11x && uint8 (i) <= 0x7F;
    check (r10x == r11x && (!r10x || text_of (r9x) == r3x), "ASCII conversion");
    const String<char16_t> r12x = StringProc::cvt_u8s_u16s (r2x);
    check (r12x.length () <= r2x.length (), "UTF-16 text longer than its bytes");
    if (is_valid_utf8 (r3x))
        check (text_of (CodePageProc::cvt_u16s_u8s (r12x)) == r3x, "UTF-8 to UTF-16 and back");
    if (is_valid_utf16 (r7x))
        check (same_units (StringProc::cvt_u8s_u16s (CodePageProc::cvt_u16s_u8s (r7x)), r7x),
               "UTF-16 to UTF-8 and back");
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***) {
    QOB::LocaleStaticProc::exchange_locale_name_query (&fuzz_locale_name);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    gLocaleName = LOCALE_NAMES[data[0] % std::size (LOCALE_NAMES)];
    check_conversions (gLocaleName, std::string_view (reinterpret_cast<const char*> (data) + 1, size - 1));
    return 0;
}
