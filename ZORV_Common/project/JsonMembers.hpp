#pragma once

// Members of a project's JSON file read with their defaults: a missing
// member, or one that does not convert, gives the default. The mesh step's
// inputs are read this way; the files themselves are loaded with
// load_project_json, which names the file on every failure.

#include "qob_serialization.hpp"

namespace ZORV {

inline double json_number (const QOB::JsonParser& object, const QOB::Plain<QOB::uint8>& name) {
    return object.child (name).value (0.0);
}

inline QOB::int64 json_integer (const QOB::JsonParser& object, const QOB::Plain<QOB::uint8>& name,
                                const QOB::int64& def) {
    return object.child (name).value (def);
}

} // namespace ZORV
