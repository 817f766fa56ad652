#pragma once

// The image filter step through zorv-run on a project folder with the
// stereo-rotation stand-in beside it.

#include "support/image_steps.hpp"

namespace filter_test {

using namespace test_support;

inline constexpr char STEP[] = "ImageFilterProcess";

class FilterProject : public StereoProject {
public:
    // Enabled, with the stand-in, and the given elements of "images".
    explicit FilterProject (const std::string& images = "") {
        split_data ("\"ImageFilterProcess\":{}");
        standin ();
        requests (images);
    }

    void requests (const std::string& images) const {
        write ("extras/image-ROI.json", "{\"images\":[" + images + "]}");
    }

    RunResult run () const { return StereoProject::run (STEP); }
};

// One request with one region.
inline std::string request (const std::string& id,
                            const std::string& rect = "{\"x\":1,\"y\":2,\"width\":3,\"height\":4}",
                            const std::string& more = "") {
    return "{\"panoId\":\"" + id + "\",\"rect\":[" + rect + "]" + more + "}";
}

} // namespace filter_test
