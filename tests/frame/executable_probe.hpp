#pragma once

// The executable's folder is the third place the settings loader and the
// distortion-table look-up search. To control it, a test copies this test
// program into a folder of its own and starts the copy as a probe: the copy
// answers one question about its surroundings and exits before any test runs.

#include <filesystem>
#include <string>

namespace frame_test {

// Starts the copy of this program in exe_folder with cwd as its current
// directory; returns what the probe wrote. Modes: "settings" (arg: the
// working folder; the probe writes the SampleProcess keys of the merged
// settings, or the failed condition), "source" (arg: the working folder;
// the copy that the merged SampleProcess key "mFileWriterBufferSize" comes
// from) and "distort" (the distortion table path, or the failed condition).
// The SampleProcess keys of the settings merged for the working folder
// ("mThreadConcurrency=8 mFileWriterBufferSize=268435456"), or "failed: "
// and the failed condition.
std::string describe_settings (const std::string& folder);

std::string run_probe (const std::filesystem::path& exe_folder, const std::filesystem::path& cwd,
                       const std::string& mode, const std::string& arg);

} // namespace frame_test
