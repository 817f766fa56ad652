#include "serialization/json_parser.hpp"
#include "filesystem/file_system_proc.hpp"

namespace QOB {

JsonParser JsonParser::load_file (const String<char>& path) {
    // No file is no failure: every read of the empty handle gives its default.
    if (!FileSystemProc::find_file (path))
        return JsonParser ();
    const Buffer<uint8> bytes = FileSystemProc::load_file (path);
    if (bytes.size () == 0)
        return make (Buffer<uint8, ARGC<-4>> ());
    return make (Buffer<uint8, ARGC<-4>> (BUFFER_VIEW_TAG (), reinterpret_cast<const uint8 (*)[]> (&bytes.get (0)),
                                          bytes.size ()));
}

} // namespace QOB
