#include "qob_string.hpp"

namespace QOB {

// Both read the whole text: the number, then the end of the text.

int64 text_to_int64 (const String<uint8>& text) {
    TextReader<uint8> r1x (text.raw ());
    int64 ret = 0;
    r1x.read (ret);
    r1x.read (EOS);
    return ret;
}

// The reader rounds decimals correctly, however many digits they have.
double text_to_double (const String<uint8>& text) {
    TextReader<uint8> r1x (text.raw ());
    double ret = 0;
    r1x.read (ret);
    r1x.read (EOS);
    return ret;
}

} // namespace QOB
