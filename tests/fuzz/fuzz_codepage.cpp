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
        const auto lead = uint8 (text[i]);
        const int trailing = lead < 0x80                      ? 0
                             : (lead >= 0xC2 && lead <= 0xDF) ? 1
                             : (lead >= 0xE0 && lead <= 0xEF) ? 2
                             : (lead >= 0xF0 && lead <= 0xF4) ? 3
                                                              : -1;
        if (lead == 0 || trailing < 0 || i + std::size_t (trailing) >= text.size ())
            return false;
        uint32_t code_point = trailing == 0 ? lead : lead & (0x3F >> trailing);
        for (int k = 1; k <= trailing; k++) {
            const auto continuation = uint8 (text[i + std::size_t (k)]);
            if ((continuation & 0xC0) != 0x80)
                return false;
            code_point = (code_point << 6) | (continuation & 0x3F);
        }
        const uint32_t lowest[] = {0, 0x80, 0x800, 0x10000};
        if (code_point < lowest[trailing] || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
            return false;
        i += std::size_t (trailing) + 1;
    }
    return true;
}

// Units without a zero and without a surrogate that is not in a pair.
bool is_valid_utf16 (const String<char16_t>& text) {
    const int64 length = text.length ();
    for (int64 i = 0; i < length; i++) {
        const char16_t unit = text.get (i);
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= length || text.get (i + 1) < 0xDC00 || text.get (i + 1) > 0xDFFF)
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
    const String<char> local = string_of<char> (bytes);
    const String<uint8> utf8 = string_of<uint8> (bytes);
    const std::string text = text_of (local);
    String<char16_t> wide;
    runs_or_fails ([&] () { wide = CodePageProc::cvt_as_ws (local); });
    runs_or_fails ([&] () { static_cast<void> (CodePageProc::cvt_ws_as (wide)); });
    runs_or_fails ([&] () { static_cast<void> (StringProc::cvt_u8s_as (utf8)); });
    runs_or_fails ([&] () { static_cast<void> (QOB::json_text_to_local_string (utf8)); });
    if (is_utf8_way (name) && is_valid_utf8 (text)) {
        String<char> round_trip;
        check (runs_or_fails ([&] () { round_trip = CodePageProc::cvt_ws_as (CodePageProc::cvt_as_ws (local)); }) &&
                   text_of (round_trip) == text,
               "UTF-8 way changes valid UTF-8");
    }
    // The table itself, whatever the locale.
    const String<char16_t> decoded = QOB::gbk_table_decode (local);
    check (decoded.length () <= local.length (), "decoded text longer than its bytes");
    const String<char16_t> units = units_of (bytes);
    const String<char> encoded = QOB::gbk_table_encode (units);
    check (encoded.length () <= 2 * units.length (), "encoded text longer than two bytes a unit");
    // ASCII, and UTF-8 against UTF-16.
    String<uint8> ascii;
    const bool ascii_converted = runs_or_fails ([&] () { ascii = CodePageProc::cvt_uas_u8s (local); });
    bool is_ascii = true;
    for (const char i : text)
        is_ascii = is_ascii && uint8 (i) <= 0x7F;
    check (ascii_converted == is_ascii && (!ascii_converted || text_of (ascii) == text), "ASCII conversion");
    const String<char16_t> utf16 = StringProc::cvt_u8s_u16s (utf8);
    check (utf16.length () <= utf8.length (), "UTF-16 text longer than its bytes");
    if (is_valid_utf8 (text))
        check (text_of (CodePageProc::cvt_u16s_u8s (utf16)) == text, "UTF-8 to UTF-16 and back");
    if (is_valid_utf16 (units))
        check (same_units (StringProc::cvt_u8s_u16s (CodePageProc::cvt_u16s_u8s (units)), units),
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
