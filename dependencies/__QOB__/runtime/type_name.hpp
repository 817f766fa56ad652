#pragma once

// The compiler's own spelling of a type, taken from a function signature, so
// that every module built by the same compiler names a type alike.

#include "qob_stream.hpp"

namespace QOB {

struct TypeNameInvokeProc {
    struct TYPENAME {
        String<char> mName;
    };

    // GCC spells the signature "... typeid_name_from_func() [with T = X]";
    // the name is X.
    template <class T>
    static TYPENAME typeid_name_from_func () {
        const String<char> r1x = String<char> (__PRETTY_FUNCTION__);
        const Plain<char> r2x = "[with T = ";
        const int64 r3x = r1x.length ();
        int64 ix = 0;
        while (ix + r2x.size () <= r3x && !starts_at (r1x, ix, r2x))
            ix++;
        dynamic_assert (ix + r2x.size () < r3x);
        return TYPENAME{r1x.segment (ix + r2x.size (), r3x - 2)};
    }

private:
    static bool starts_at (const String<char>& text, const int64& index, const Plain<char>& part) {
        for (int64 i = 0; i < part.size (); i++)
            if (text.get (index + i) != part[i])
                return false;
        return true;
    }
};

} // namespace QOB
