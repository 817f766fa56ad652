/*
 * Raises a failed check as an exception.
 */
#include "basic/exception.hpp"

namespace QOB {

void throw_assert_exception (const Exception& exception) {
    // Copies just the message pointer, so the text must outlive the throw.
    throw Exception (exception);
}

} // namespace QOB
