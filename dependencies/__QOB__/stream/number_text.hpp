#pragma once

// The text of a finite real number with P significant digits: the digits are
// those of the exact value rounded half up, laid out in fixed notation while
// the decimal exponent of the leading digit is below P in magnitude and in
// exponent notation beyond (1.5e+20, 2.5e-7). Trailing zeros are dropped.

#include "qob_basic.hpp"

#include <charconv>
#include <cmath>

namespace QOB {
namespace Private {

// value = mMantissa * 10^mExponent; the mantissa has no trailing zero.
struct DECIMAL_PACK {
    int64 mMantissa;
    int64 mExponent;
};

// The digits and decimal exponent (of the first digit) of a scientific text.
struct DIGITS_PACK {
    char mDigits[800];
    int64 mCount;
    int64 mExponent;
};

inline void parse_scientific_text (const char* const& begin, const char* const& end, DIGITS_PACK& pack) {
    pack.mCount = 0;
    const char* ix = begin;
    for (; ix != end && *ix != 'e'; ix++) {
        if (*ix != '.')
            pack.mDigits[pack.mCount++] = *ix;
    }
    dynamic_assert (ix != end);
    ix++;
    const bool negative = *ix == '-';
    ix++;
    pack.mExponent = 0;
    for (; ix != end; ix++)
        pack.mExponent = pack.mExponent * 10 + (*ix - '0');
    if (negative)
        pack.mExponent = -pack.mExponent;
}

inline void print_scientific (const double& magnitude, const int64& places, DIGITS_PACK& pack) {
    char buffer[832];
    const auto printed =
        std::to_chars (buffer, buffer + sizeof (buffer), magnitude, std::chars_format::scientific, int (places));
    dynamic_assert (printed.ec == std::errc ());
    parse_scientific_text (buffer, printed.ptr, pack);
}

// A finite positive value rounded half up to precision significant digits.
inline DECIMAL_PACK round_half_up (const double& magnitude, const int64& precision) {
    dynamic_assert (precision >= 1 && precision <= 17);
    // The digit after the last one kept decides. The standard library rounds
    // its text from the exact value, so a printed digit other than 5 already
    // tells which way the exact value goes; a 5 may have been rounded up from
    // below, so twenty more digits are asked for, and only a 5 followed by
    // twenty zeros (a tie, or within 10^-20 of one) needs the whole exact
    // expansion.
    DIGITS_PACK digits;
    print_scientific (magnitude, precision, digits);
    if (digits.mDigits[precision] == '5') {
        print_scientific (magnitude, precision + 20, digits);
        bool tie = digits.mDigits[precision] == '5';
        for (int64 i = precision + 1; i <= precision + 20; i++)
            tie = tie && digits.mDigits[i] == '0';
        // No double has more than 767 significant digits.
        if (tie)
            print_scientific (magnitude, 790, digits);
    }
    int64 mantissa = 0;
    int64 carry_limit = 1;
    for (int64 i = 0; i < precision; i++) {
        mantissa = mantissa * 10 + (digits.mDigits[i] - '0');
        carry_limit *= 10;
    }
    DECIMAL_PACK ret{mantissa, digits.mExponent - (precision - 1)};
    if (digits.mDigits[precision] >= '5') {
        ret.mMantissa++;
        // 9.99...95 carries into a new leading digit.
        if (ret.mMantissa == carry_limit) {
            ret.mMantissa /= 10;
            ret.mExponent++;
        }
    }
    while (ret.mMantissa % 10 == 0) {
        ret.mMantissa /= 10;
        ret.mExponent++;
    }
    return ret;
}

// Writes the text of a finite value into text (room for 48 characters) and
// returns its length.
inline int64 real_number_text (const double& value, const int64& precision, char* const& text) {
    dynamic_assert (std::isfinite (value));
    int64 iw = 0;
    if (std::signbit (value))
        text[iw++] = '-';
    if (value == 0) {
        text[iw++] = '0';
        return iw;
    }
    auto [mantissa, exponent] = round_half_up (std::fabs (value), precision);
    char digits[24];
    auto printed = std::to_chars (digits, digits + sizeof (digits), mantissa);
    auto n = int64 (printed.ptr - digits);
    const auto lead_exponent = exponent + n - 1;
    if (lead_exponent > -precision && lead_exponent < precision) {
        if (exponent >= 0) {
            for (int64 i = 0; i < n; i++)
                text[iw++] = digits[i];
            for (int64 i = 0; i < exponent; i++)
                text[iw++] = '0';
        } else if (lead_exponent >= 0) {
            for (int64 i = 0; i < n; i++) {
                if (i == lead_exponent + 1)
                    text[iw++] = '.';
                text[iw++] = digits[i];
            }
        } else {
            // No digit beyond the precision-th place after the point; those
            // are cut off, not rounded.
            if (exponent + precision < 0) {
                n += exponent + precision;
                while (n > 1 && digits[n - 1] == '0')
                    n--;
            }
            text[iw++] = '0';
            text[iw++] = '.';
            for (int64 i = 0; i < -lead_exponent - 1; i++)
                text[iw++] = '0';
            for (int64 i = 0; i < n; i++)
                text[iw++] = digits[i];
        }
        return iw;
    }
    text[iw++] = digits[0];
    if (n > 1) {
        text[iw++] = '.';
        for (int64 i = 1; i < n; i++)
            text[iw++] = digits[i];
    }
    text[iw++] = 'e';
    if (lead_exponent > 0)
        text[iw++] = '+';
    printed = std::to_chars (text + iw, text + iw + 8, lead_exponent);
    iw = int64 (printed.ptr - text);
    return iw;
}

} // namespace Private
} // namespace QOB
