#include "qob_string.hpp"

namespace QOB {

// Both read the whole text: the number, then the end of the text.

int64 text_to_int64 (const String<uint8>& text) {
    return Private::read_whole_text<int64> (text);
}

// The reader rounds decimals correctly, however many digits they have.
double text_to_double (const String<uint8>& text) {
    return Private::read_whole_text<double> (text);
}

} // namespace QOB
