#pragma once

// The mark of a video pass whose videos are not delivered yet. Either
// stitching step writes it before its video job and erases it once the
// videos are filed and "caches/upload.part6.json" lists them, so a run that
// stops anywhere in between (a failure, a kill) leaves it behind, and the
// next run stitches the videos again instead of taking their outputs as
// done.

#include "containment/ProjectFolder.hpp"
#include "qob_string.hpp"

namespace ZORV {

// The mark's file name in "caches/videos/". It is never filed, listed or
// uploaded, so no video output may name it.
inline constexpr char UNFINISHED_VIDEOS_NAME[] = ".videos-unfinished";

// The mark's path below the working folder.
QOB::String<char> unfinished_videos_mark ();

// Whether anything stands at the mark's path.
bool videos_unfinished (const ProjectFolder& project);

// Writes the mark, replacing whatever stands there; a mark that cannot be
// saved ends the run, naming it.
void mark_videos_unfinished (const ProjectFolder& project);

// Erases the mark when one is there.
void clear_videos_unfinished (const ProjectFolder& project);

} // namespace ZORV
