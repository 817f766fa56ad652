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
        const String<char> signature = String<char> (__PRETTY_FUNCTION__);
        const Plain<char> marker = "[with T = ";
        const int64 length = signature.length ();
        int64 ix = 0;
        while (ix + marker.size () <= length && !starts_at (signature, ix, marker))
            ix++;
        dynamic_assert (ix + marker.size () < length);
        return TYPENAME{signature.segment (ix + marker.size (), length - 2)};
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
