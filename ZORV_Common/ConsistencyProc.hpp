#pragma once

// ConsistencyProc: the checks and look-ups that every step shares: the merged
// settings file, required input files, the distortion table, id lists read
// into bit sets, the platform form of a library path, and the names read from
// project files that become paths.

#include "containment/ProjectFolder.hpp"

#include "qob_debugger.hpp"
#include "qob_filesystem.hpp"
#include "qob_serialization.hpp"

namespace ZORV {

class ConsistencyProc {
public:
    // The root of the merged "setting.xml" copies of the working folder,
    // the current directory and the executable's folder, earliest first. A
    // missing or broken copy, one that is not a regular file, and a copy in
    // the project that resolves to a file outside it are left out silently;
    // one file reached by two routes is merged once. Inside a run on
    // working_path the project's files are read beneath the folder that
    // the run opened; outside a run, beneath the folder at working_path.
    static QOB::XmlParser load_Quorlane_setting_xml (const QOB::String<char>& working_path);

    // The same in the project folder of a run. A copy is a project file,
    // read beneath the project by one open, when its folder is the project
    // folder or lies inside it (the current directory or the executable's
    // folder may).
    static QOB::XmlParser load_Quorlane_setting_xml (const ProjectFolder& project);

    // The copy of "setting.xml" whose element key the merged settings of
    // step take: the earliest copy that the merge takes it from. When no copy
    // gives it, the key has its default, and the project's own copy is where
    // it would be set.
    static QOB::String<char> setting_file_of (const ProjectFolder& project, const QOB::Plain<QOB::uint8>& step,
                                              const QOB::Plain<QOB::uint8>& key);

    // Returns only when a file (not a folder) is at the path; otherwise logs
    // "missing file : " with the path and fails.
    static void check_file_existance (const QOB::String<char>& path);

    // Logs an empty PRINT line and ERROR "missing file : " with the path,
    // for the failure that follows.
    static void report_missing_file (const QOB::String<char>& path);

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

    // Logs ERROR "refused path : " value " in " file, for a path that the
    // caller refuses next.
    static void report_refused_path (const QOB::String<char>& file, const QOB::String<char>& value);

    // An output named by a record of the project file named file: refused
    // (logged with both, then a failure) when an earlier record of the run
    // named it too, since two workers would then write one file at once;
    // otherwise remembered in seen. Outputs are compared as paths: "/" and
    // "\" alike, "." and empty components left out, letter case kept.
    static void check_unique_output (const QOB::String<char>& file, const QOB::String<char>& value,
                                     QOB::Set<QOB::String<char>>& seen);

    // The same where one record may name an output more than once: seen maps
    // each output to the record that named it first, and only another
    // record's output is refused.
    static void check_unique_output (const QOB::String<char>& file, const QOB::String<char>& value,
                                     const QOB::int64& record, QOB::Set<QOB::String<char>>& seen);

    // The relative path as check_unique_output compares it.
    static QOB::String<char> normalised_relative_path (const QOB::String<char>& value);

    // ---- values read from project files

    // A text of member read from the project file named file, in the local
    // code page. One that is not valid UTF-8, or that the code page cannot
    // hold, is refused (ERROR "refused text : " with the member and its bytes
    // in hex), never turned into another or an empty text.
    static QOB::String<char> checked_local_text (const QOB::String<char>& file, const QOB::Plain<QOB::uint8>& member,
                                                 const QOB::String<QOB::uint8>& text);

    // The same for a text kept as UTF-8.
    static void check_utf8_text (const QOB::String<char>& file, const QOB::Plain<QOB::uint8>& member,
                                 const QOB::String<QOB::uint8>& text);

    // The length of the valid UTF-8 that the bytes begin with: all of them
    // when they are valid (no overlong form, surrogate or code beyond
    // U+10FFFF).
    static QOB::int64 valid_utf8_length (const QOB::uint8* const& bytes, const QOB::int64& size);

    // The room of a text composed with QOB::String::make, in characters.
    static constexpr QOB::int64 COMPOSED_TEXT_LIMIT = 8194;

    // Where a value of member in the project file named file makes a file
    // name of length bytes, more than limit: logs ERROR "refused value :
    // <member> in <file> : makes a file name of <length> bytes, more than
    // <limit>", for the check that fails next. Nothing is logged when it fits.
    static void report_overlong_file_name (const QOB::String<char>& file, const QOB::Plain<char>& member,
                                           const QOB::int64& length, const QOB::int64& limit);

    // The same where the value makes a composed text (what: "a path", "an
    // overlay command") of length characters, more than COMPOSED_TEXT_LIMIT.
    static void report_overlong_text (const QOB::String<char>& file, const QOB::Plain<char>& member,
                                      const QOB::Plain<char>& what, const QOB::int64& length);

    // Logs ERROR "refused value : " member " in " file " : " and the pieces
    // of why, for a member that has no value to show (it is missing, or no
    // text), before the reader's own check fails.
    template <class... WHY>
    static void report_refused_member (const QOB::String<char>& file, const QOB::Plain<char>& member,
                                       const WHY&... why) {
        QOB::console_blank_print ();
        QOB::console_error ("refused value : ", member, " in ", file, " : ", why...);
    }

    // Logs ERROR "refused value : " member " = " value " in " file, and
    // " : " with the pieces of why when they are given, before the reader's
    // own check fails.
    template <class VALUE, class... WHY>
    static void report_refused_value (const QOB::String<char>& file, const QOB::Plain<char>& member, const VALUE& value,
                                      const WHY&... why) {
        QOB::console_blank_print ();
        if constexpr (sizeof...(WHY) == 0)
            QOB::console_error ("refused value : ", member, " = ", value, " in ", file);
        else
            QOB::console_error ("refused value : ", member, " = ", value, " in ", file, " : ", why...);
    }
};

// The form of a platform-dependent pair that fits the running platform: the
// second (Linux) one here.
QOB::String<char> choose_platform_path (const QOB::String<char>& windows_form, const QOB::String<char>& linux_form);

} // namespace ZORV
