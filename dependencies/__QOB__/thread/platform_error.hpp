#pragma once

// Errors of the platform's thread library travel as std::system_error, apart
// from QOB::Exception, carrying the error condition.

#include <system_error>

namespace QOB::Private {

[[noreturn]] inline void throw_platform_error (const int& code) {
    throw std::system_error (code, std::generic_category ());
}

} // namespace QOB::Private
