#pragma once

// Conversions between the local code page, wide text (UTF-16 in char16_t) and
// UTF-8. The way is chosen anew at every call from the current character-type
// locale: its name and codeset.

#include "string/string.hpp"

#include <locale.h>

namespace QOB {

class LocaleStaticProc {
public:
    // Returns the name of the current character-type locale.
    using NameQuery = const char* (*)();

    // Test seam: replaces the query of the locale name (nullptr restores the
    // runtime's setlocale) and returns the query in force before. A name
    // without a ".codeset" part takes its codeset from the runtime locale.
    static NameQuery exchange_locale_name_query (NameQuery query);

    static const char* static_locale_name ();

    // The user-default character-type locale of the environment, made once.
    static locale_t static_locale_page ();

    // The runtime's conversions with the user-default locale: an empty String
    // when the runtime refuses the text.
    static String<char16_t> static_locale_cvt_lastows (const String<char>& src);
    static String<char> static_locale_cvt_wstolas (const String<char16_t>& src);
};

// StringProc derives from this class, so callers spell StringProc::cvt_ws_as.
class CodePageProc {
public:
    // Local code page to wide text.
    static String<char16_t> cvt_as_ws (const String<char>& src);

    // Wide text to the local code page.
    static String<char> cvt_ws_as (const String<char16_t>& src);

    // ASCII to UTF-8: a character above 0x7F fails.
    static String<uint8> cvt_uas_u8s (const String<char>& src);

    // UTF-16 to UTF-8: a broken surrogate pair gives an empty String.
    static String<uint8> cvt_u16s_u8s (const String<char16_t>& src);
};

// Code page 936 through the built-in table; unmapped text becomes '?'.
String<char16_t> gbk_table_decode (const String<char>& src);
String<char> gbk_table_encode (const String<char16_t>& src);

} // namespace QOB
