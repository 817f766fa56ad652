// The settings loader on files in a temporary folder: the input's first part
// (up to a "\n--\n" line) is the project's "setting.xml", the second the one
// in the current directory. The merged "_Quorlane" element is read the way
// every step reads its keys, and checked like any document.

#include "xml_walk.hpp"

#include "ConsistencyProc.hpp"
#include "frame/SettingKey.hpp"

#include "qob_thread.hpp"

#include <filesystem>

namespace {

using namespace fuzz_support;

// The project folder and the current directory, both below the scratch
// folder.
const std::string& project_folder () {
    static const std::string ret = scratch_folder () + "project/";
    return ret;
}

const std::string& current_folder () {
    static const std::string ret = scratch_folder () + "current/";
    return ret;
}

void place_copy (const std::string& folder, const std::vector<std::string_view>& parts, const std::size_t& index) {
    const std::string r1x = folder + "setting.xml";
    if (index < parts.size ())
        write_file (r1x, parts[index]);
    else
        std::filesystem::remove (r1x);
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***) {
    silence_console ();
    std::filesystem::create_directories (project_folder ());
    std::filesystem::create_directories (current_folder ());
    std::filesystem::current_path (current_folder ());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size) {
    const std::vector<std::string_view> r1x =
        split_parts (std::string_view (reinterpret_cast<const char*> (data), size), 2);
    place_copy (project_folder (), r1x, 0);
    place_copy (current_folder (), r1x, 1);
    QOB::XmlParser r2x;
    if (!runs_or_fails ([&] () {
            r2x = ZORV::ConsistencyProc::load_Quorlane_setting_xml (
                ZORV::ProjectFolder (string_of<char> (project_folder ())));
        }))
        return 0;
    if (!r2x.exist ())
        return 0;
    check_xml_document (r2x);
    for (const char* const i : {"VOLMOMainProcess", "VOLMOMeshProcess"}) {
        const QOB::XmlParser r3x = r2x.child (string_of<uint8> (i));
        static_cast<void> (ZORV::read_setting_value (r3x, "mFileWriterBufferSize", 268435456));
        const int64 r4x = QOB::Thread::hardware_concurrency ();
        check (r4x <= 0 || ZORV::read_setting_value (r3x, "mThreadConcurrency", 7) <= r4x,
               "worker count above the cap");
    }
    return 0;
}
