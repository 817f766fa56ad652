#pragma once

// JSON inputs of the mesh step: whole files parsed, and members read with
// their defaults (a missing member, or one that does not convert, gives the
// default).

#include "frame/ByteView.hpp"

#include "qob_filesystem.hpp"
#include "qob_serialization.hpp"

namespace ZORV::mesh {

// A missing or unreadable file fails in the loader, text that is no JSON in
// the parser.
inline QOB::JsonParser parse_json_file (const QOB::String<char>& path) {
    const QOB::Buffer<QOB::uint8> r1x = QOB::FileSystemProc::load_file (path);
    return QOB::JsonParser::make (byte_view (r1x));
}

inline double json_number (const QOB::JsonParser& object, const QOB::Plain<QOB::uint8>& name) {
    return object.child (name).value (0.0);
}

inline QOB::int64 json_integer (const QOB::JsonParser& object, const QOB::Plain<QOB::uint8>& name,
                                const QOB::int64& def) {
    return object.child (name).value (def);
}

} // namespace ZORV::mesh
