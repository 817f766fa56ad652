/*
 * Turns the project state file into a record and writes such a record back. Reading checks the
 * bytes as UTF-8, parses them for the known members, then goes over the same bytes again for the
 * raw text of the root members that the writer does not name. Writing puts out the known members,
 * the state block and then those kept texts. The two sides must agree: a root name added to the
 * writer has to join REWRITTEN_MEMBERS too, or a rewrite of a file that has it would contain it
 * twice.
 */
#include "project/ProjectJson.hpp"

#include "ConsistencyProc.hpp"
#include "containment/ProjectFolder.hpp"
#include "project/JsonFileWriter.hpp"
#include "frame/ByteView.hpp"
#include "project/ProjectFile.hpp"

#include "qob_array.hpp"
#include "qob_filesystem.hpp"
#include "qob_serialization.hpp"

namespace ZORV {

namespace {

using QOB::int64;
using QOB::uint8;

// The root members that the writer writes itself, in layout order.
const QOB::Plain<uint8> REWRITTEN_MEMBERS[] = {"protocol",   "version",     "uuid",          "sceneNum",
                                               "dataSource", "create_time", "create_time_s", "state"};

// The lengths are compared first and then each byte, so only an exact match counts: "version" is
// found, while "Version" and "versions" are not and would be carried over as other members.
bool is_rewritten (const QOB::String<uint8>& name) {
    const int64 length = name.length ();
    for (const QOB::Plain<uint8>& i : REWRITTEN_MEMBERS) {
        if (i.size () != length)
            continue;
        int64 matched = 0;
        while (matched < length && name.get (matched) == i[matched])
            matched++;
        if (matched == length)
            return true;
    }
    return false;
}

// The members that a rewrite would otherwise lose; a name given twice counts
// once, as the reader takes the first. The names kept so far are looked up in
// a set, so a file of many members reads in N log N.
std::vector<JsonMemberText> other_members (const QOB::Buffer<uint8, QOB::ARGC<-4>>& text) {
    std::vector<JsonMemberText> ret;
    QOB::Set<QOB::String<uint8>> seen;
    for (JsonMemberText& i : root_member_texts (text)) {
        if (is_rewritten (i.mName) || seen.find (i.mName) != QOB::VAR_NONE)
            continue;
        // The name goes into the set before the move, because i.mName can no longer be relied on
        // after it.
        seen.add (i.mName, QOB::VAR_NONE);
        ret.push_back (std::move (i));
    }
    return ret;
}

QOB::String<uint8> text_member (const QOB::JsonParser& object, const QOB::Plain<uint8>& name) {
    return object.child (name).value (QOB::String<uint8> ());
}

int64 integer_member (const QOB::JsonParser& object, const QOB::Plain<uint8>& name) {
    return object.child (name).value (int64 (0));
}

// Every byte of the file goes back into the rewritten one, so all of it
// must be valid UTF-8 for the new file to be valid JSON.
void check_utf8_file (const QOB::String<char>& path, const QOB::Buffer<uint8>& text) {
    const int64 size = text.size ();
    // An empty file has no byte 0 whose address could be taken, so its valid length is set to 0
    // directly. That equals its size, and this check lets it pass on to the parser.
    const int64 valid_length = size == 0 ? 0 : ConsistencyProc::valid_utf8_length (&text.get (0), size);
    const bool valid_utf8 = valid_length == size;
    if (!valid_utf8) {
        QOB::console_blank_print ();
        QOB::console_error ("refused text : not UTF-8 at offset ", valid_length, " in ", path);
    }
    dynamic_assert (valid_utf8);
}

} // namespace

ProjectRecord read_project_json (const ProjectFolder& project, const QOB::String<char>& path, const double& progress) {
    ProjectRecord ret;
    QOB::JsonParser root;
    const QOB::Resolution opened = project.open_for_reading (path);
    // With no file, root stays an empty handle and mOtherMembers stays empty. The reads below then
    // give empty texts and zeros, so a first run needs no separate path.
    if (!opened.is (QOB::Standing::NOTHING)) {
        const QOB::Buffer<uint8> content = ProjectFolder::load (opened, path);
        check_utf8_file (path, content);
        root = parse_project_json (path, byte_view (content));
        ret.mOtherMembers = other_members (byte_view (content));
    }
    ret.mProtocol = text_member (root, "protocol");
    ret.mVersion = text_member (root, "version");
    ret.mUuid = text_member (root, "uuid");
    ret.mSceneNum = text_member (root, "sceneNum");
    ret.mDataSource = text_member (root, "dataSource");
    ret.mCreateTime = integer_member (root, "create_time");
    ret.mCreateTimeS = text_member (root, "create_time_s");
    const QOB::JsonParser state = root.child (QOB::Plain<uint8> ("state"));
    // What the old file says for done and crashed is not read. Once a record in this form is
    // written, a run that stops early leaves a file that says crashed, until a later write says
    // otherwise. The expected time, in contrast, is kept from the file.
    ret.mDone = false;
    ret.mCrashed = true;
    ret.mExpectTime = integer_member (state, "expect_time");
    ret.mExpectTimeS = text_member (state, "expect_time_s");
    ret.mProgress = progress;
    return ret;
}

void write_project_json (const ProjectFolder& project, const QOB::String<char>& path, const ProjectRecord& record,
                         const int64& buffer_size) {
    write_json_file (project, path, buffer_size, [&] (JsonFileWriter& json) {
        json.open ('{');
        json.member ("protocol", record.mProtocol);
        json.member ("version", record.mVersion);
        json.member ("uuid", record.mUuid);
        json.member ("sceneNum", record.mSceneNum);
        json.member ("dataSource", record.mDataSource);
        json.member ("create_time", record.mCreateTime);
        json.member ("create_time_s", record.mCreateTimeS);
        json.name ("state");
        json.open ('{');
        json.member ("done", record.mDone);
        json.member ("crashed", record.mCrashed);
        json.member ("expect_time", record.mExpectTime);
        json.member ("expect_time_s", record.mExpectTimeS);
        json.member ("progress", record.mProgress);
        // The state object must be closed before the kept members are written, or they would land
        // inside it and no longer be found at the root by the next read.
        json.close ('}');
        for (const JsonMemberText& i : record.mOtherMembers) {
            json.element ();
            QOB::write_json_string (json.writer (), i.mName);
            json.writer ().write (':');
            // The value goes out from its stored text and not through a typed member call, so its
            // kind need not be known here and nested objects or arrays need no special case.
            write_json_value_text (json.writer (), json.repeater (), i.mValue);
        }
        json.close ('}');
    });
}

} // namespace ZORV
