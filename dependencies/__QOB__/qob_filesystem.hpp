#pragma once

// Files, folders and paths: whole-file loads and saves, erasing, moving and
// hard-linking, folder creation, path splitting and normalising; the same
// operations at a name in an open folder, reporting outcomes, and paths
// resolved beneath one; the temporary names those make and the locks that
// hold them; and the stream loader that keeps one file open for appending
// and reading.

#include "qob_serialization.hpp"

#include "filesystem/beneath.hpp"
#include "filesystem/file_failures.hpp"
#include "filesystem/file_outcome.hpp"
#include "filesystem/file_system_proc.hpp"
#include "filesystem/folder_file_proc.hpp"
#include "filesystem/folder_place.hpp"
#include "filesystem/folder_reads.hpp"
#include "filesystem/folder_sweep.hpp"
#include "filesystem/path_handle.hpp"
#include "filesystem/temporary_names.hpp"
#include "filesystem/stream_loader.hpp"
