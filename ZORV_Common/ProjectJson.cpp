/*
 * Carries a JSON project record across a rewrite. The reader goes over the file's bytes twice,
 * once for the members it knows by name and once for the raw text of the remaining root members.
 * The writer lays out the known ones in a fixed order and appends the others. Both depend on one
 * list of names: a root member written here but absent from it would appear twice after the next
 * rewrite.
 */
#include "ProjectJson.hpp"

#include "frame/ByteView.hpp"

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

// Matches length first, then bytes, so case counts. For "state" the seven other names differ in
// length and are skipped, and only the last entry is compared character by character.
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
        // The name is recorded before the move below, which may empty it. Root members uuid, a, b,
        // a give a and b, with the first value of a.
        rax.add (i.mName, QOB::VAR_NONE);
        ret.push_back (std::move (i));
    }
    return ret;
}

// An absent member gives the fallback, empty text, so the caller cannot tell it from a member that
// holds an empty string.
QOB::String<uint8> text_member (const QOB::JsonParser& object, const QOB::Plain<uint8>& name) {
    return object.child (name).value (QOB::String<uint8> ());
}

int64 integer_member (const QOB::JsonParser& object, const QOB::Plain<uint8>& name) {
    return object.child (name).value (int64 (0));
}

// The repeater, then "name": with its opening quote and colon.
void write_name (QOB::TextWriter<uint8>& writer, QOB::TextRepeater<uint8>& repeater, const QOB::Plain<char>& name) {
    writer.write (repeater);
    writer.write ('\"');
    writer.write (name);
    writer.write ("\":");
}

// The value is quoted and escaped, but the name goes out as it stands and must need no escaping.
void write_text (QOB::TextWriter<uint8>& writer, QOB::TextRepeater<uint8>& repeater, const QOB::Plain<char>& name,
                 const QOB::String<uint8>& value) {
    write_name (writer, repeater, name);
    QOB::write_json_string (writer, value);
}

template <class T>
void write_scalar (QOB::TextWriter<uint8>& writer, QOB::TextRepeater<uint8>& repeater, const QOB::Plain<char>& name,
                   const T& value) {
    write_name (writer, repeater, name);
    writer.write (value);
}

} // namespace

ProjectRecord read_project_json (const QOB::String<char>& path, const double& progress) {
    ProjectRecord ret;
    QOB::JsonParser rax;
    // A file that is not there is no failure: rax stays empty and the record gets the fallbacks,
    // zero and empty text.
    if (QOB::FileSystemProc::find_file (path)) {
        const QOB::Buffer<uint8> r1x = QOB::FileSystemProc::load_file (path);
        rax = QOB::JsonParser::make (byte_view (r1x));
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
    // The two flags and the progress ignore what the file held. The state object is rebuilt whole,
    // so a further member of it survives only if it is read here and written below.
    ret.mDone = false;
    ret.mCrashed = true;
    ret.mExpectTime = integer_member (r2x, "expect_time");
    ret.mExpectTimeS = text_member (r2x, "expect_time_s");
    ret.mProgress = progress;
    return ret;
}

void write_project_json (const QOB::String<char>& path, const ProjectRecord& record, const int64& buffer_size) {
    // The text is built in memory first, so a failure before the save leaves the old file
    // untouched.
    const auto r1x = QOB::SharedRef<QOB::Buffer<uint8, QOB::ARGC<-2>>>::make (buffer_size);
    QOB::TextWriter<uint8> rax (r1x);
    QOB::TextRepeater<uint8> rbx (QOB::Plain<char> ("\t"), QOB::Plain<char> (","));
    rax.write ('{');
    {
        const QOB::ScopedGuard<QOB::TextRepeater<uint8>> r2x (rbx);
        write_text (rax, rbx, "protocol", record.mProtocol);
        write_text (rax, rbx, "version", record.mVersion);
        write_text (rax, rbx, "uuid", record.mUuid);
        write_text (rax, rbx, "sceneNum", record.mSceneNum);
        write_text (rax, rbx, "dataSource", record.mDataSource);
        write_scalar (rax, rbx, "create_time", record.mCreateTime);
        write_text (rax, rbx, "create_time_s", record.mCreateTimeS);
        write_name (rax, rbx, "state");
        rax.write ('{');
        {
            // This scope must close before the brace below is written, so that the repeater is
            // back at the outer level.
            const QOB::ScopedGuard<QOB::TextRepeater<uint8>> r3x (rbx);
            write_scalar (rax, rbx, "done", record.mDone);
            write_scalar (rax, rbx, "crashed", record.mCrashed);
            write_scalar (rax, rbx, "expect_time", record.mExpectTime);
            write_text (rax, rbx, "expect_time_s", record.mExpectTimeS);
            write_scalar (rax, rbx, "progress", record.mProgress);
        }
        rax.write (rbx);
        rax.write ('}');
        for (const JsonMemberText& i : record.mOtherMembers) {
            rax.write (rbx);
            // The name is escaped again, while the value is already JSON text; write_json_string
            // would turn an object or a number into a string.
            QOB::write_json_string (rax, i.mName);
            rax.write (':');
            write_json_value_text (rax, rbx, i.mValue);
        }
    }
    rax.write (rbx);
    rax.write ('}');
    // Written beside the old file and renamed over it.
    QOB::FileSystemProc::save_file (path, rax.raw ());
}

} // namespace ZORV
