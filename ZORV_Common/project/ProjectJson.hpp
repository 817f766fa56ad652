#pragma once

// "project.json", the project state file: read into a record with the step's
// own state values, and written back in its fixed layout. Members that the
// layout does not name are carried over after the "state" block.

#include "containment/ProjectFolder.hpp"
#include "project/JsonMemberText.hpp"

#include "qob_string.hpp"

#include <vector>

namespace ZORV {

struct ProjectRecord {
    QOB::String<QOB::uint8> mProtocol;
    QOB::String<QOB::uint8> mVersion;
    QOB::String<QOB::uint8> mUuid;
    QOB::String<QOB::uint8> mSceneNum;
    QOB::String<QOB::uint8> mDataSource;
    QOB::int64 mCreateTime = 0;
    QOB::String<QOB::uint8> mCreateTimeS;
    bool mDone = false;
    bool mCrashed = false;
    QOB::int64 mExpectTime = 0;
    QOB::String<QOB::uint8> mExpectTimeS;
    double mProgress = 0;
    // The old file's other root members, in their order ("description",
    // "category" and whatever a later tool added).
    std::vector<JsonMemberText> mOtherMembers;
};

// The file at path of the project (a missing one reads as empty), with
// done false, crashed true and the step's progress. A member of the wrong
// kind reads as its default; text that is not JSON fails, and so does text
// that is not valid UTF-8 (ERROR "refused text : " with the offset), since
// it would be written back: the file is then left as it was.
ProjectRecord read_project_json (const ProjectFolder& project, const QOB::String<char>& path, const double& progress);

// Replaces the file at path as a whole, built in a buffer of buffer_size
// bytes.
void write_project_json (const ProjectFolder& project, const QOB::String<char>& path, const ProjectRecord& record,
                         const QOB::int64& buffer_size);

} // namespace ZORV
