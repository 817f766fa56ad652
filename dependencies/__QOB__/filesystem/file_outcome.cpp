/*
 * Outcomes are worded by fixed text where no system code fits, and otherwise by the system's text
 * for a code.
 */
#include "filesystem/file_outcome.hpp"

#include <cerrno>
#include <cstring>

namespace QOB {

FileOutcome FileOutcome::failed () {
    // Must directly follow the refused call, since a later call may overwrite errno.
    return of (Kind::FAILED, errno);
}

String<char> reason_of (const int& code) {
    return String<char> (std::strerror (code));
}

String<char> reason_of (const FileOutcome& outcome) {
    switch (outcome.mKind) {
    case FileOutcome::Kind::MISSING:
        // ENOENT is used whatever mError holds, as it may be 0.
        return reason_of (ENOENT);
    case FileOutcome::Kind::NOT_REGULAR:
        return String<char> ("not a regular file");
    case FileOutcome::Kind::OUTSIDE:
        return String<char> ("outside the folder");
    case FileOutcome::Kind::CHANGED:
        return String<char> ("the file was replaced after it was opened");
    default:
        return reason_of (outcome.mError);
    }
}

} // namespace QOB
