#pragma once

// Helpers of the code-page tests: Strings from and to standard strings, and a
// scope that forces the name of the character-type locale.

#include "qob_string.hpp"
#include "support/failure.hpp"

#include <string>
#include <vector>

namespace codepage_test {

template <class T, class S>
QOB::String<T> make_string (const S& text) {
    QOB::String<T> ret (QOB::int64 (text.size ()));
    for (size_t i = 0; i < text.size (); i++)
        ret.get (QOB::int64 (i)) = T (text[i]);
    return ret;
}

inline QOB::String<char> local (const std::string& bytes) {
    return make_string<char> (bytes);
}

inline QOB::String<char16_t> wide (const std::u16string& units) {
    return make_string<char16_t> (units);
}

template <class T>
std::vector<unsigned> units_of (const QOB::String<T>& text) {
    std::vector<unsigned> ret;
    const QOB::int64 length = text.length ();
    for (QOB::int64 i = 0; i < length; i++)
        ret.push_back (unsigned (std::make_unsigned_t<T> (text.get (i))));
    return ret;
}

using test_support::failed_condition;

// Forces the locale name that the conversions see, for one scope.
class ForcedLocale {
public:
    explicit ForcedLocale (const char* name) {
        name_slot () = name;
        mPrevious = QOB::LocaleStaticProc::exchange_locale_name_query (&forced_name);
    }

    ForcedLocale (const ForcedLocale&) = delete;
    ForcedLocale& operator= (const ForcedLocale&) = delete;

    ~ForcedLocale () { QOB::LocaleStaticProc::exchange_locale_name_query (mPrevious); }

private:
    static const char*& name_slot () {
        static const char* ret = nullptr;
        return ret;
    }

    static const char* forced_name () { return name_slot (); }

    QOB::LocaleStaticProc::NameQuery mPrevious;
};

} // namespace codepage_test
