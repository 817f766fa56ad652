/*
 * Converts text between the locale's 8-bit encoding and UTF-16, with UTF-8 as a further target.
 * The two locale-dependent entry points pick one of three ways on every call from the current
 * locale name: the bytes are taken as UTF-8, mapped through the CP936 table, or handed to the C
 * runtime under a locale set for the calling thread. The table indexes and the runtime locale are
 * built on first use and then shared. Text that cannot be converted gives '?' on the table way but
 * an empty String on the runtime way.
 */
#include "array/hash_set.hpp"
#include "string/string_proc.hpp"
#include "string/codepage.hpp"
#include "string/codepage_table.hpp"

#include <atomic>
#include <cstring>
#include <cwchar>
#include <langinfo.h>

namespace QOB {
namespace {

// UTF8 copies the local bytes unchanged, TABLE looks up CP936 pairs, and RUNTIME uses the C
// library's multibyte functions.
enum class Way { UTF8, TABLE, RUNTIME };

// Null means that the name comes from setlocale; atomic because any thread may convert while
// another swaps the query.
std::atomic<LocaleStaticProc::NameQuery> gNameQuery{nullptr};

bool ends_with (const char* text, const char* tail) {
    const auto text_length = std::strlen (text);
    const auto tail_length = std::strlen (tail);
    // The length test comes first: without it a short text would be compared from before its
    // beginning.
    return text_length >= tail_length && std::strcmp (text + text_length - tail_length, tail) == 0;
}

// Codeset names are compared without case, '-' and '_': "UTF-8" is "utf8".
bool codeset_is (const char* begin, const char* end, const char* want) {
    for (; begin != end; begin++) {
        char c = *begin;
        if (c == '-' || c == '_')
            continue;
        if (c >= 'A' && c <= 'Z')
            c = char (c - 'A' + 'a');
        // want must be given in lower case without separators. Its terminator equals no character
        // of the range, so a longer name stops here before want runs past its end.
        if (c != *want)
            return false;
        want++;
    }
    // The whole of want must be used up, so "gb" does not match "gbk".
    return *want == 0;
}

// The order of the tests matters: the fixed names and the ".936" ending are settled before the
// name is split, since "936" matches none of the codeset names below and would end in RUNTIME.
Way choose_way () {
    const char* const locale_name = LocaleStaticProc::static_locale_name ();
    dynamic_assert_as ("r1x != nullptr", locale_name != nullptr);
    if (std::strcmp (locale_name, "C") == 0 || std::strcmp (locale_name, "POSIX") == 0)
        return Way::UTF8;
    if (ends_with (locale_name, ".936"))
        return Way::TABLE;
    // "language_TERRITORY.codeset@modifier"; a name without its codeset
    // leaves it to the runtime locale.
    const char* begin = std::strchr (locale_name, '.');
    const char* end = nullptr;
    if (begin != nullptr) {
        begin++;
        // The modifier is cut off: "de_DE.UTF-8@euro" leaves "UTF-8", which then matches "utf8".
        end = std::strchr (begin, '@');
        if (end == nullptr)
            end = begin + std::strlen (begin);
    } else {
        begin = nl_langinfo (CODESET);
        end = begin + std::strlen (begin);
    }
    if (codeset_is (begin, end, "utf8"))
        return Way::UTF8;
    if (codeset_is (begin, end, "gbk") || codeset_is (begin, end, "gb2312") || codeset_is (begin, end, "gb18030"))
        return Way::TABLE;
    // Any other codeset lands here, for example "KOI8-R" from "ru_RU.KOI8-R".
    return Way::RUNTIME;
}

// A key (a Unicode value, or a code) mapped to the position of its pair in
// CP936_TABLE; the table itself is never copied.
class TableIndex {
public:
    enum class Key { UNICODE, CODE };

    explicit TableIndex (const Key& key) {
        // Decoding never reaches a best-fit pair: a code decodes to its own
        // character.
        bool skip[CP936_TABLE_SIZE] = {};
        if (key == Key::CODE) {
            // CP936_BEST_FIT lists positions in CP936_TABLE, not codes. The encoding index keeps
            // these pairs, so their characters can still be encoded.
            for (int64 i = 0; i < CP936_BEST_FIT_SIZE; i++)
                skip[CP936_BEST_FIT[i]] = true;
        }
        for (int64 i = 0; i < CP936_TABLE_SIZE; i++) {
            if (skip[i])
                continue;
            const CP936_PAIR& pair = CP936_TABLE[i];
            mPosition.add (key == Key::CODE ? char16_t (pair.mCode) : pair.mUnicode, i);
        }
    }

    // The pair of the key, or nullptr.
    const CP936_PAIR* find (const int64& key) const {
        // The key is cut to 16 bits, so callers must stay within 0 to 0xFFFF; a UTF-16 unit, a
        // single byte and lead * 256 + byte all do.
        const int64 position = mPosition.map (char16_t (key));
        return position == VAR_NONE ? nullptr : &CP936_TABLE[position];
    }

private:
    HashSet<char16_t> mPosition;
};

// Built by the first call; the language makes concurrent first calls wait for it, and afterwards
// the index is only read.
const TableIndex& encode_index () {
    static const TableIndex ret (TableIndex::Key::UNICODE);
    return ret;
}

const TableIndex& decode_index () {
    static const TableIndex ret (TableIndex::Key::CODE);
    return ret;
}

// Converts with a locale on the calling thread only, for one scope.
class ThreadLocaleScope {
public:
    // uselocale installs the new locale and returns the one it replaces, which the destructor puts
    // back on every way out of the scope.
    explicit ThreadLocaleScope (locale_t locale) : mPrevious (uselocale (locale)) {}

    // A copy would restore the previous locale a second time, possibly in the middle of another
    // scope.
    ThreadLocaleScope (const ThreadLocaleScope&) = delete;
    ThreadLocaleScope& operator= (const ThreadLocaleScope&) = delete;

    ~ThreadLocaleScope () noexcept { uselocale (mPrevious); }

private:
    locale_t mPrevious;
};

bool is_high_surrogate (const uint32& unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate (const uint32& unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The local bytes as UTF-8 bytes, unchanged.
String<uint8> local_bytes_as_utf8 (const String<char>& src) {
    const int64 length = src.length ();
    String<uint8> ret (length);
    for (int64 i = 0; i < length; i++)
        ret.get (i) = uint8 (src.get (i));
    return ret;
}

String<char> utf8_bytes_as_local (const String<uint8>& src) {
    const int64 length = src.length ();
    String<char> ret (length);
    for (int64 i = 0; i < length; i++)
        ret.get (i) = char (src.get (i));
    return ret;
}

} // namespace

LocaleStaticProc::NameQuery LocaleStaticProc::exchange_locale_name_query (NameQuery query) {
    // Returns the query that was installed before, so a caller can put it back later.
    return gNameQuery.exchange (query);
}

const char* LocaleStaticProc::static_locale_name () {
    const NameQuery query = gNameQuery.load ();
    if (query != nullptr)
        return query ();
    // With a null name setlocale only reports the current locale and changes nothing.
    return setlocale (LC_CTYPE, nullptr);
}

locale_t LocaleStaticProc::static_locale_page () {
    // A failed creation throws out of the static's initialisation, so the
    // next use tries again.
    static const UniqueRef<locale_t> ret (
        [] (locale_t& me) {
            // Only the character category is requested. The locale is created once, so a later
            // change of the locale name can alter the chosen way but not this object.
            me = newlocale (LC_CTYPE_MASK, "", locale_t (0));
            dynamic_assert (me != locale_t (0));
        },
        [] (locale_t& me) { freelocale (me); });
    return ret.to ();
}

String<char16_t> LocaleStaticProc::static_locale_cvt_lastows (const String<char>& src) {
    // raw () refuses a String without a buffer.
    static_cast<void> (src.raw ());
    const int64 length = src.length ();
    String<char16_t> ret (length + 1);
    dynamic_assert (ret.size () < VAR32_MAX);
    if (length == 0)
        return String<char16_t> ();
    // The runtime's wide characters are code points; a text never widens to
    // more characters than it has bytes.
    String<wchar_t> wide (length + 1);
    const char* from = &src.get (0);
    // A zeroed state is the initial conversion state, so nothing carries over from an earlier
    // text.
    std::mbstate_t state{};
    const ThreadLocaleScope scope (static_locale_page ());
    const size_t count = std::mbsrtowcs (&wide.get (0), &from, size_t (wide.size ()), &state);
    // The runtime sets from to null only once it has converted the terminator; a non-null from
    // means that the room ran out first.
    if (count == size_t (-1) || from != nullptr)
        return String<char16_t> ();
    int64 at = 0;
    for (size_t i = 0; i < count; i++) {
        const uint32 code = uint32 (wide.get (int64 (i)));
        const int64 units = code > 0xFFFF ? 2 : 1;
        // Surrogate values and values above 0x10FFFF are no characters and refuse the whole text.
        // The room is checked for both units of a pair before either is written.
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || at + units > ret.size ())
            return String<char16_t> ();
        if (units == 2) {
            // 0x1F600 less 0x10000 is 0xF600: its upper ten bits 0x3D give 0xD83D and its lower
            // ten bits 0x200 give 0xDE00.
            ret.get (at++) = char16_t (0xD800 + ((code - 0x10000) >> 10));
            ret.get (at++) = char16_t (0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            ret.get (at++) = char16_t (code);
        }
    }
    return ret;
}

String<char> LocaleStaticProc::static_locale_cvt_wstolas (const String<char16_t>& src) {
    static_cast<void> (src.raw ());
    const int64 length = src.length ();
    String<char> ret (length * 2 + 2);
    dynamic_assert (ret.size () < VAR32_MAX);
    if (length == 0)
        return String<char> ();
    // Surrogate pairs become one code point; a broken pair cannot be
    // converted.
    String<wchar_t> wide (length);
    int64 count = 0;
    for (int64 i = 0; i < length; i++) {
        const uint32 unit = uint32 (src.get (i));
        // The bound is tested before the next unit is read, so a high surrogate at the end falls
        // through to the refusal below.
        if (is_high_surrogate (unit) && i + 1 < length && is_low_surrogate (uint32 (src.get (i + 1)))) {
            const uint32 low = uint32 (src.get (i + 1));
            wide.get (count++) = wchar_t (0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            // The low surrogate has been consumed with its high one, so the loop must step over
            // it.
            i++;
        } else if (is_high_surrogate (unit) || is_low_surrogate (unit)) {
            return String<char> ();
        } else {
            wide.get (count++) = wchar_t (unit);
        }
    }
    const wchar_t* from = &wide.get (0);
    std::mbstate_t state{};
    const ThreadLocaleScope scope (static_locale_page ());
    // The last byte of the room stays for the terminator; a text that needs
    // it is refused, as a truncated one would be.
    const size_t written = std::wcsrtombs (&ret.get (0), &from, size_t (ret.size ()), &state);
    if (written == size_t (-1) || from != nullptr)
        return String<char> ();
    return ret;
}

String<char16_t> CodePageProc::cvt_as_ws (const String<char>& src) {
    // The way is chosen afresh on each call, so a newly installed name query takes effect with the
    // next conversion.
    switch (choose_way ()) {
    case Way::UTF8:
        return StringProc::cvt_u8s_u16s (local_bytes_as_utf8 (src));
    case Way::TABLE:
        return gbk_table_decode (src);
    case Way::RUNTIME:
        break;
    }
    return LocaleStaticProc::static_locale_cvt_lastows (src);
}

String<char> CodePageProc::cvt_ws_as (const String<char16_t>& src) {
    switch (choose_way ()) {
    case Way::UTF8:
        return utf8_bytes_as_local (cvt_u16s_u8s (src));
    case Way::TABLE:
        return gbk_table_encode (src);
    case Way::RUNTIME:
        break;
    }
    return LocaleStaticProc::static_locale_cvt_wstolas (src);
}

String<uint8> CodePageProc::cvt_uas_u8s (const String<char>& src) {
    const int64 length = src.length ();
    String<uint8> ret (length);
    for (int64 i = 0; i < length; i++) {
        const uint8 byte = uint8 (src.get (i));
        // Only ASCII is accepted, where the local byte and its UTF-8 form are the same; a higher
        // byte fails the assertion.
        dynamic_assert (byte <= 0x7F);
        ret.get (i) = byte;
    }
    return ret;
}

String<uint8> CodePageProc::cvt_u16s_u8s (const String<char16_t>& src) {
    const int64 length = src.length ();
    // Three bytes a unit is enough: a single unit needs at most three, and a surrogate pair needs
    // four of the six reserved for it.
    String<uint8> ret (length * 3);
    int64 at = 0;
    uint32 high = 0;
    bool pending = false;
    for (int64 i = 0; i < length; i++) {
        const uint32 unit = uint32 (src.get (i));
        if (pending) {
            // A high surrogate not followed by a low one discards what was written and gives an
            // empty String.
            if (!is_low_surrogate (unit))
                return String<uint8> ();
            // For 0xD83D 0xDE00, high is 0x3D and the low bits are 0x200, so code is 0x1F600 and
            // the bytes are F0 9F 98 80.
            const uint32 code = 0x10000 + (high << 10) + (unit & 0x3FF);
            ret.get (at++) = uint8 (0xF0 | (code >> 18));
            ret.get (at++) = uint8 (0x80 | ((code >> 12) & 0x3F));
            ret.get (at++) = uint8 (0x80 | ((code >> 6) & 0x3F));
            ret.get (at++) = uint8 (0x80 | (code & 0x3F));
            pending = false;
        } else if (unit <= 0x7F) {
            ret.get (at++) = uint8 (unit);
        } else if (unit <= 0x7FF) {
            ret.get (at++) = uint8 (0xC0 | (unit >> 6));
            ret.get (at++) = uint8 (0x80 | (unit & 0x3F));
        } else if (is_high_surrogate (unit)) {
            // Only the ten payload bits are kept; nothing is written until the next unit completes
            // the pair.
            high = unit & 0x3FF;
            pending = true;
        } else {
            // Four, six and six bits: 0x4E2D becomes E4 B8 AD.
            ret.get (at++) = uint8 (0xE0 | (unit >> 12));
            ret.get (at++) = uint8 (0x80 | ((unit >> 6) & 0x3F));
            ret.get (at++) = uint8 (0x80 | (unit & 0x3F));
        }
    }
    // A text that ends inside a pair keeps its converted part and gets a '?', which fits in the
    // three bytes reserved for the unpaired unit.
    if (pending)
        ret.get (at++) = uint8 ('?');
    return ret;
}

String<char16_t> gbk_table_decode (const String<char>& src) {
    const TableIndex& index = decode_index ();
    const int64 length = src.length ();
    // Each unit written uses up at least one byte, so length units are enough, even with a '?' for
    // a dangling lead.
    String<char16_t> ret (length);
    int64 at = 0;
    int64 lead = VAR_NONE;
    for (int64 i = 0; i < length; i++) {
        const int64 byte = uint8 (src.get (i));
        if (lead == VAR_NONE) {
            // A byte with a pair of its own is a complete character; any other byte is held as the
            // lead of a two-byte code.
            const CP936_PAIR* const single = index.find (byte);
            if (single != nullptr)
                ret.get (at++) = single->mUnicode;
            else
                lead = byte;
            continue;
        }
        // The trail byte is used up with its lead even when the pair is
        // unknown.
        const CP936_PAIR* const double_ = index.find (lead * 256 + byte);
        ret.get (at++) = double_ != nullptr ? double_->mUnicode : u'?';
        lead = VAR_NONE;
    }
    if (lead != VAR_NONE)
        ret.get (at++) = u'?';
    return ret;
}

String<char> gbk_table_encode (const String<char16_t>& src) {
    const TableIndex& index = encode_index ();
    const int64 length = src.length ();
    String<char> ret (length * 2);
    int64 at = 0;
    for (int64 i = 0; i < length; i++) {
        // Units are looked up one at a time and surrogates are not joined, so each unit without a
        // pair gives its own '?'.
        const CP936_PAIR* const pair = index.find (int64 (src.get (i)));
        if (pair == nullptr) {
            ret.get (at++) = '?';
        } else if (pair->mCode <= 0xFF) {
            ret.get (at++) = char (pair->mCode);
        } else {
            // The lead byte goes first, the order in which gbk_table_decode reads it: 0xD6D0 is
            // written as D6 D0.
            ret.get (at++) = char (pair->mCode >> 8);
            ret.get (at++) = char (pair->mCode & 0xFF);
        }
    }
    return ret;
}

} // namespace QOB
