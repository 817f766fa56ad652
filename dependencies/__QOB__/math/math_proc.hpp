#pragma once

// Scalar helpers and the two steps that turn a decimal number record into a
// double. A record is {mantissa, exponent, sign word}: the mantissa is taken
// as an unsigned 64-bit number and only the top bit of the sign word counts.

#include "qob_array.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <type_traits>

namespace QOB {

class MathProc {
public:
    using DATA = uint64;
    using RECORD = Array<int64, ARGC<3>>;

    // Values whose magnitude is below this count as zero.
    static constexpr double NEAR_ZERO = 2.220446049250313e-16;

    // A NaN, and the most negative int64, have no absolute value.
    template <class _ARG1>
    requires (std::is_arithmetic_v<_ARG1>) static _ARG1 abs (const _ARG1& x) {
        _ARG1 ret = x;
        if (_ARG1 (0) > x) {
            if constexpr (std::is_integral_v<_ARG1>)
                ret = _ARG1 (std::make_unsigned_t<_ARG1> (0) - std::make_unsigned_t<_ARG1> (x));
            else
                ret = -x;
        }
        dynamic_assert (ret >= _ARG1 (0));
        return ret;
    }

    static double inverse (const double& x) {
        if (abs (x) < NEAR_ZERO)
            return 0.0;
        return 1.0 / x;
    }

    // The largest multiple of y not above x.
    static double floor (const double& x, const double& y) {
        dynamic_assert (y > 0);
        // A non-finite value has no multiple to round to.
        dynamic_assert (std::isfinite (x));
        // Truncated in double arithmetic, so no quotient can overflow an integer.
        const double quotient = std::trunc (x * inverse (y));
        double ret = quotient * y;
        if (x < 0 && x < ret)
            ret = (quotient - 1) * y;
        return ret;
    }

    static double sqrt (const double& x) { return std::sqrt (x); }

    // {m, e, s} with a power of ten to {m2, e2, s} with a power of two, where
    // m2 * 2^e2 is the double nearest m * 10^e (ties to even) and m2 is odd or
    // zero. A value too small for a double gives 0; one too large gives 2^1024,
    // which ieee754_encode refuses.
    static RECORD decimal_to_binary (const RECORD& decimal) {
        const auto mantissa = DATA (decimal[0]);
        const auto exponent = decimal[1];
        const auto sign = decimal[2];
        if (mantissa == 0)
            return RECORD ({0, 0, sign});
        // Bounds far outside the double range keep the exponent text short.
        if (exponent > 400)
            return RECORD ({1, 1024, sign});
        if (exponent < -400)
            return RECORD ({0, 0, sign});
        const auto lead_exponent = exponent + decimal_digits (mantissa) - 1;
        // Text of the exact decimal value; the standard parser rounds it.
        // A mantissa has at most 20 digits, an exponent here at most 4.
        char text[48];
        auto printed = std::to_chars (text, text + 24, mantissa);
        *printed.ptr = 'e';
        printed = std::to_chars (printed.ptr + 1, text + sizeof (text), exponent);
        double value = 0;
        const auto parsed = std::from_chars (text, printed.ptr, value);
        if (parsed.ec == std::errc::result_out_of_range)
            return lead_exponent < 0 ? RECORD ({0, 0, sign}) : RECORD ({1, 1024, sign});
        dynamic_assert (parsed.ec == std::errc () && parsed.ptr == printed.ptr);
        const auto bits = std::bit_cast<DATA> (value);
        const auto biased = int64 ((bits >> 52) & 0X7FF);
        auto m2 = bits & DATA (0X000FFFFFFFFFFFFF);
        int64 e2 = -1074;
        if (biased != 0) {
            m2 |= DATA (1) << 52;
            e2 = biased - 1075;
        }
        while (m2 != 0 && m2 % 2 == 0) {
            m2 /= 2;
            e2++;
        }
        return RECORD ({int64 (m2), e2, sign});
    }

    // {m, e, s}, value m * 2^e, to the double of those bits. The mantissa is
    // normalised by shifts (a bit shifted out is dropped); a value of 2^1024
    // or more fails, since its bits would read as an infinity or a NaN.
    static double ieee754_encode (const RECORD& binary) {
        auto m = DATA (binary[0]);
        // Far exponents give 0 or a failure all the same; clamped, the shifts
        // below cannot overflow them.
        auto e = std::clamp (binary[1], int64 (-4000), int64 (4000));
        if (m != 0) {
            while (m >= DATA (1) << 53) {
                m >>= 1;
                e++;
            }
            while (m < DATA (1) << 52) {
                m <<= 1;
                e--;
            }
        }
        if (e < -1074) {
            m = e < -1074 - 63 ? 0 : m >> (-1074 - e);
            e = -1075;
        }
        const auto b = m == 0 ? int64 (0) : e + 1075;
        // The biased exponent in place; past 4095 it saturates so that the
        // shift cannot wrap it back into range.
        const DATA words[2] = {m, b > 4095 ? ~DATA (0) : DATA (b) << 52};
        dynamic_assert_as ("(r1x[0] & ~DATA (0X001FFFFFFFFFFFFF)) == 0", (words[0] & ~DATA (0X001FFFFFFFFFFFFF)) == 0);
        dynamic_assert_as ("(r1x[1] & ~DATA (0X7FF0000000000000)) == 0", (words[1] & ~DATA (0X7FF0000000000000)) == 0);
        dynamic_assert (words[1] != DATA (0X7FF0000000000000));
        const auto sign_bit = DATA (binary[2]) & (DATA (1) << 63);
        return std::bit_cast<double> (sign_bit | words[1] | (words[0] & DATA (0X000FFFFFFFFFFFFF)));
    }

private:
    static int64 decimal_digits (DATA value) {
        int64 ret = 1;
        while (value >= 10) {
            value /= 10;
            ret++;
        }
        return ret;
    }
};

} // namespace QOB
