#pragma once

// The reconstruction step run through zorv-run on a project folder made in a
// temporary folder, with the stand-in library (or none) in the current
// directory.

#include "support/step_run.hpp"

namespace volmo_test {

namespace fs = std::filesystem;

using namespace test_support;

inline const fs::path NO_ENTRY_DIR = BIN_DIR / "no-entry";

// zorv-run VOLMOMainProcess project, started in current.
inline RunResult run_step (const fs::path& project, const fs::path& current = BIN_DIR) {
    RunOptions options;
    options.mCurrent = current;
    return test_support::run_step ("VOLMOMainProcess", project, options);
}

// The shared project folder, enabled for the reconstruction step.
class ProjectFolder : public test_support::ProjectFolder {
public:
    // Enables the step with this run type.
    void enable (const std::string& run_type) const {
        split_data ("\"Common\":{\"volmo_type\":\"" + run_type + "\"},\"VOLMOMainProcess\":{}");
    }
};

} // namespace volmo_test
