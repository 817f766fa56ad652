#pragma once

// ConsistencyProc: the checks and look-ups that every step shares: the merged
// settings file, required input files, the distortion table, id lists read
// into bit sets, the platform form of a library path, and the names read from
// project files that become paths.

#include "qob_debugger.hpp"
#include "qob_filesystem.hpp"
#include "qob_serialization.hpp"

namespace ZORV {

class ConsistencyProc {
public:
    // The root of the merged "setting.xml" copies of the folder (joined
    // without a separator), the current directory and the executable's
    // folder, earliest first. A missing or broken copy is left out silently.
    static QOB::XmlParser load_Quorlane_setting_xml (const QOB::String<char>& folder);

    // Returns only when a file (not a folder) is at the path; otherwise logs
    // "missing file : " with the path and fails.
    static void check_file_existance (const QOB::String<char>& path);

    // "asset/distortion.txt" of the current directory, else of the
    // executable's folder; fails when neither holds it.
    static QOB::String<char> asset_file_distort_table_txt ();

    // Sets bit index.map (id) of group for every id of the list that the map
    // knows with an index other than -1; an id that is no integer reads as -1.
    static void compute_read_array_from_json (const QOB::Array<QOB::JsonParser>& list,
                                              const QOB::Set<QOB::int64>& index, QOB::BitSet<>& group);

    // A value read from the project file named file that is used as one file
    // name: refused (logged with both, then a failure) when it is empty, "."
    // or "..", or holds a separator, so it cannot leave its folder.
    static void check_relative_name (const QOB::String<char>& file, const QOB::String<char>& value);

    // A value read from the project file named file that is used as a path
    // relative to a project folder: refused when it is empty, absolute, or
    // has a ".." component.
    static void check_relative_path (const QOB::String<char>& file, const QOB::String<char>& value);

    // An output named by a record of the project file named file: refused
    // (logged with both, then a failure) when an earlier record of the run
    // named it too, since two workers would then write one file at once;
    // otherwise remembered in seen.
    static void check_unique_output (const QOB::String<char>& file, const QOB::String<char>& value,
                                     QOB::Set<QOB::String<char>>& seen);
};

// The form of a platform-dependent pair that fits the running platform: the
// second (Linux) one here.
QOB::String<char> choose_platform_path (const QOB::String<char>& windows_form, const QOB::String<char>& linux_form);

} // namespace ZORV
