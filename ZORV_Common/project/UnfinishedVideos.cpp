#include "project/UnfinishedVideos.hpp"

#include "containment/Containment.hpp"

namespace ZORV {

namespace {

// What a user who finds the mark reads in it.
constexpr char MARK_TEXT[] = "video pass started, its videos not yet delivered\n";

QOB::String<char> mark_path (const QOB::String<char>& working_path) {
    return working_path + unfinished_videos_mark ();
}

} // namespace

QOB::String<char> unfinished_videos_mark () {
    return QOB::String<char> (QOB::Plain<char> ("caches/videos/")) + QOB::Plain<char> (UNFINISHED_VIDEOS_NAME);
}

bool videos_unfinished (const QOB::String<char>& working_path) {
    return Containment::anything_at (mark_path (working_path));
}

void mark_videos_unfinished (const QOB::String<char>& working_path) {
    const QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> r1x (QOB::BUFFER_VIEW_TAG (),
                                                      reinterpret_cast<const QOB::uint8 (*)[]> (MARK_TEXT),
                                                      QOB::int64 (sizeof (MARK_TEXT) - 1));
    Containment::save_file (working_path, mark_path (working_path), r1x);
}

void clear_videos_unfinished (const QOB::String<char>& working_path) {
    const QOB::String<char> r1x = mark_path (working_path);
    if (Containment::anything_at (r1x))
        Containment::erase_file (working_path, r1x);
}

} // namespace ZORV
