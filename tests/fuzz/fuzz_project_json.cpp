// The project state file: the input is read as "project.json" and written
// back. What is written must parse again, read back to the same record, and
// give the same bytes when it is rewritten once more.

#include "qob_filesystem.hpp"
#include "fuzz_support.hpp"

#include "project/ProjectJson.hpp"

namespace {

using namespace fuzz_support;
using QOB::String;
using ZORV::ProjectRecord;

// The fields that the file carries from one rewrite to the next.
std::vector<std::string> carried_fields (const ProjectRecord& record) {
    std::vector<std::string> ret = {
        text_of (record.mProtocol),    text_of (record.mVersion),           text_of (record.mUuid),
        text_of (record.mSceneNum),    text_of (record.mDataSource),        std::to_string (record.mCreateTime),
        text_of (record.mCreateTimeS), std::to_string (record.mExpectTime), text_of (record.mExpectTimeS)};
    for (const ZORV::JsonMemberText& i : record.mOtherMembers)
        ret.push_back (text_of (i.mName));
    return ret;
}

// Room for any rewrite of an input of size bytes: each nesting level of a
// carried value adds at most one tab to each of its lines.
int64 room_for (const std::size_t& size) {
    return int64 (65536 + size * 300);
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***) {
    silence_console ();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size) {
    const std::string file = scratch_folder () + "project.json";
    write_file (file, std::string_view (reinterpret_cast<const char*> (data), size));
    const String<char> file_name = string_of<char> (file);
    const ZORV::ProjectFolder project (QOB::FileSystemProc::parent_path (file_name));
    ProjectRecord record;
    if (!runs_or_fails ([&] () { record = ZORV::read_project_json (project, file_name, 0.25); }))
        return 0;
    ZORV::write_project_json (project, file_name, record, room_for (size));
    const std::string rewrite = read_file (file);
    check (runs_or_fails ([&] () { QOB::JsonParser::make (view_of (rewrite)); }), "the rewrite does not parse");
    const ProjectRecord reread = ZORV::read_project_json (project, file_name, 0.25);
    check (carried_fields (reread) == carried_fields (record), "the rewrite reads back to another record");
    ZORV::write_project_json (project, file_name, reread, room_for (size));
    check (read_file (file) == rewrite, "a second rewrite changes the bytes");
    return 0;
}
