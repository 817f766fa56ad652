#pragma once

// FileOutcome: what a file operation, a resolution or an open came to, in
// one vocabulary for every file operation of the library and its callers:
// a kind, and the system's error code where the system refused.

#include "qob_stream.hpp"

namespace QOB {

struct FileOutcome {
    enum class Kind {
        // Done; for a resolution or an open, found.
        DONE,
        // Nothing is at the path (or a folder on the way is missing).
        MISSING,
        // The path, or a link on it, leads out of the folder it was
        // resolved beneath, or is absolute.
        OUTSIDE,
        // A folder, a special file or a link where a regular file must be.
        NOT_REGULAR,
        // The system refused a step, for mError; nothing changed.
        FAILED,
        // A save's new file could not be made, for mError; nothing changed.
        NOT_CREATED,
        // A save larger than the writer takes; nothing changed.
        TOO_LARGE,
        // A file replaced its old one, but its folder could not be synced,
        // for mError.
        NOT_SYNCED,
        // A name no longer names the file that was opened and checked: it
        // was replaced meanwhile.
        CHANGED,
    };

    Kind mKind = Kind::DONE;
    int mError = 0;

    bool done () const { return mKind == Kind::DONE; }

    bool is (const Kind& kind) const { return mKind == kind; }

    static FileOutcome of (const Kind& kind, const int& error = 0) { return FileOutcome{kind, error}; }

    // FAILED for the error code the system left in errno.
    static FileOutcome failed ();
};

// The system's text of an error code, as failure lines give it.
String<char> reason_of (const int& code);

// Why an operation failed, in the same words.
String<char> reason_of (const FileOutcome& outcome);

} // namespace QOB
