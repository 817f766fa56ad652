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
    const std::string file = folder + "setting.xml";
    if (index < parts.size ())
        write_file (file, parts[index]);
    else
        std::filesystem::remove (file);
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
    const std::vector<std::string_view> parts =
        split_parts (std::string_view (reinterpret_cast<const char*> (data), size), 2);
    place_copy (project_folder (), parts, 0);
    place_copy (current_folder (), parts, 1);
    QOB::XmlParser setting;
    if (!runs_or_fails ([&] () {
            setting = ZORV::ConsistencyProc::load_Quorlane_setting_xml (
                ZORV::ProjectFolder (string_of<char> (project_folder ())));
        }))
        return 0;
    if (!setting.exist ())
        return 0;
    check_xml_document (setting);
    for (const char* const i : {"VOLMOMainProcess", "VOLMOMeshProcess"}) {
        const QOB::XmlParser step_setting = setting.child (string_of<uint8> (i));
        static_cast<void> (ZORV::read_setting_value (step_setting, "mFileWriterBufferSize", 268435456));
        const int64 cores = QOB::Thread::hardware_concurrency ();
        check (cores <= 0 || ZORV::read_setting_value (step_setting, "mThreadConcurrency", 7) <= cores,
               "worker count above the cap");
    }
    return 0;
}
