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

bool is_rewritten (const QOB::String<uint8>& name) {
    const int64 r1x = name.length ();
    for (const QOB::Plain<uint8>& i : REWRITTEN_MEMBERS) {
        if (i.size () != r1x)
            continue;
        int64 r2x = 0;
        while (r2x < r1x && name.get (r2x) == i[r2x])
            r2x++;
        if (r2x == r1x)
            return true;
    }
    return false;
}

// The members that a rewrite would otherwise lose; a name given twice counts
// once, as the reader takes the first. The names kept so far are looked up in
// a set, so a file of many members reads in N log N.
std::vector<JsonMemberText> other_members (const QOB::Buffer<uint8, QOB::ARGC<-4>>& text) {
    std::vector<JsonMemberText> ret;
    QOB::Set<QOB::String<uint8>> rax;
    for (JsonMemberText& i : root_member_texts (text)) {
        if (is_rewritten (i.mName) || rax.find (i.mName) != QOB::VAR_NONE)
            continue;
        rax.add (i.mName, QOB::VAR_NONE);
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
    const int64 r1x = text.size ();
    const int64 r2x = r1x == 0 ? 0 : ConsistencyProc::valid_utf8_length (&text.get (0), r1x);
    const bool valid_utf8 = r2x == r1x;
    if (!valid_utf8) {
        QOB::console_blank_print ();
        QOB::console_error ("refused text : not UTF-8 at offset ", r2x, " in ", path);
    }
    dynamic_assert (valid_utf8);
}

} // namespace

ProjectRecord read_project_json (const ProjectFolder& project, const QOB::String<char>& path, const double& progress) {
    ProjectRecord ret;
    QOB::JsonParser rax;
    const QOB::Resolution r0x = project.open_for_reading (path);
    if (!r0x.is (QOB::Standing::NOTHING)) {
        const QOB::Buffer<uint8> r1x = ProjectFolder::load (r0x, path);
        check_utf8_file (path, r1x);
        rax = parse_project_json (path, byte_view (r1x));
        ret.mOtherMembers = other_members (byte_view (r1x));
    }
    ret.mProtocol = text_member (rax, "protocol");
    ret.mVersion = text_member (rax, "version");
    ret.mUuid = text_member (rax, "uuid");
    ret.mSceneNum = text_member (rax, "sceneNum");
    ret.mDataSource = text_member (rax, "dataSource");
    ret.mCreateTime = integer_member (rax, "create_time");
    ret.mCreateTimeS = text_member (rax, "create_time_s");
    const QOB::JsonParser r2x = rax.child (QOB::Plain<uint8> ("state"));
    ret.mDone = false;
    ret.mCrashed = true;
    ret.mExpectTime = integer_member (r2x, "expect_time");
    ret.mExpectTimeS = text_member (r2x, "expect_time_s");
    ret.mProgress = progress;
    return ret;
}

void write_project_json (const ProjectFolder& project, const QOB::String<char>& path, const ProjectRecord& record,
                         const int64& buffer_size) {
    write_json_file (project, path, buffer_size, [&] (JsonFileWriter& rax) {
        rax.open ('{');
        rax.member ("protocol", record.mProtocol);
        rax.member ("version", record.mVersion);
        rax.member ("uuid", record.mUuid);
        rax.member ("sceneNum", record.mSceneNum);
        rax.member ("dataSource", record.mDataSource);
        rax.member ("create_time", record.mCreateTime);
        rax.member ("create_time_s", record.mCreateTimeS);
        rax.name ("state");
        rax.open ('{');
        rax.member ("done", record.mDone);
        rax.member ("crashed", record.mCrashed);
        rax.member ("expect_time", record.mExpectTime);
        rax.member ("expect_time_s", record.mExpectTimeS);
        rax.member ("progress", record.mProgress);
        rax.close ('}');
        for (const JsonMemberText& i : record.mOtherMembers) {
            rax.element ();
            QOB::write_json_string (rax.writer (), i.mName);
            rax.writer ().write (':');
            write_json_value_text (rax.writer (), rax.repeater (), i.mValue);
        }
        rax.close ('}');
    });
}

} // namespace ZORV
