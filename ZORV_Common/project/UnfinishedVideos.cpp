/*
 * Keeps a marker file in the video cache folder whose presence alone carries the meaning; its
 * content is never read back here. Setting, testing and clearing it all take the path from
 * mark_path, so they cannot come to disagree about it.
 */
#include "project/UnfinishedVideos.hpp"

#include "containment/ProjectFolder.hpp"

namespace ZORV {

namespace {

// What a user who finds the mark reads in it.
constexpr char MARK_TEXT[] = "video pass started, its videos not yet delivered\n";

QOB::String<char> mark_path (const ProjectFolder& project) {
    return project.working_path () + unfinished_videos_mark ();
}

} // namespace

QOB::String<char> unfinished_videos_mark () {
    return QOB::String<char> (QOB::Plain<char> ("caches/videos/")) + QOB::Plain<char> (UNFINISHED_VIDEOS_NAME);
}

bool videos_unfinished (const ProjectFolder& project) {
    return project.anything_at (mark_path (project));
}

void mark_videos_unfinished (const ProjectFolder& project) {
    // A view of the constant text, one byte shorter than the array so that the closing null
    // character stays out of the file.
    const QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> mark_bytes (QOB::BUFFER_VIEW_TAG (),
                                                             reinterpret_cast<const QOB::uint8 (*)[]> (MARK_TEXT),
                                                             QOB::int64 (sizeof (MARK_TEXT) - 1));
    project.save (mark_path (project), mark_bytes);
}

void clear_videos_unfinished (const ProjectFolder& project) {
    const QOB::String<char> mark = mark_path (project);
    if (project.anything_at (mark))
        project.erase (mark);
}

} // namespace ZORV
