#pragma once

// Files, folders and paths: whole-file loads and saves, erasing, moving and
// hard-linking, folder creation, path splitting and normalising, and the
// stream loader that keeps one file open for appending and reading.

#include "qob_serialization.hpp"

#include "filesystem/file_system_proc.hpp"
#include "filesystem/stream_loader.hpp"
