#include "ConsistencyProc.hpp"

#include "containment/ContainedRun.hpp"
#include "containment/ProjectFolder.hpp"
#include "frame/ByteView.hpp"

#include <array>
#include <cerrno>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZORV {

namespace {

using QOB::int64;
using QOB::uint8;

constexpr char SETTING_XML[] = "setting.xml";

// One copy of the settings, read once: where it is, which file it is, and
// its "_Quorlane" element (an empty handle when the copy is missing,
// unreadable, no regular file or malformed).
struct SettingCopy {
    QOB::String<char> mPath;
    bool mOpened = false;
    FileIdentity mIdentity;
    QOB::XmlParser mQuorlane;
};

// The copy held open at file, with what the system says of it (no handle
// when it could not be opened).
void read_setting_copy (const QOB::PathHandle& file, const struct stat& status, SettingCopy& copy) {
    if (!file.is_open () || S_ISDIR (status.st_mode))
        return;
    copy.mOpened = true;
    copy.mIdentity = QOB::identity_of (status);
    QOB::_CALL_TRY_ (
        [&] () {
            QOB::Buffer<QOB::uint8> bytes;
            dynamic_assert (QOB::FolderReads::load_file (file, status, bytes).done ());
            const QOB::XmlParser document = QOB::XmlParser::make (byte_view (bytes));
            copy.mQuorlane = document.child (QOB::Plain<QOB::uint8> ("_Quorlane"));
        },
        [&] () { copy.mQuorlane = QOB::XmlParser (); });
}

// A copy outside the project, the current directory's or the executable
// folder's, opened by its path.
SettingCopy outside_copy (const QOB::String<char>& folder) {
    SettingCopy ret;
    ret.mPath = folder + QOB::Plain<char> (SETTING_XML);
    const std::string path = text_of (ret.mPath);
    const QOB::PathHandle file (::open (path.c_str (), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (file.is_open () && ::fstat (file.descriptor (), &status) == 0)
        read_setting_copy (file, status, ret);
    return ret;
}

// A copy that is a project file, opened beneath the project at its place
// there (a folder path in the project, ending with a separator); named as
// shown. One that leads out of the project is left out like a broken one,
// with no path.
SettingCopy project_copy (const ProjectFolder& project, const QOB::String<char>& place,
                          const QOB::String<char>& shown) {
    SettingCopy ret;
    ret.mPath = shown + QOB::Plain<char> (SETTING_XML);
    const QOB::Resolution opened = project.open_for_reading (place + QOB::Plain<char> (SETTING_XML));
    if (opened.is (QOB::Standing::FILE))
        read_setting_copy (opened.mEntry, opened.mStat, ret);
    if (opened.is (QOB::Standing::OUTSIDE))
        ret.mPath = QOB::String<char> ();
    return ret;
}

// The copy in a folder that may lie inside the project, though where could
// not be told: opened beneath that folder with no link followed, as the
// project's own files are, so that a link there is left out like one that
// leads out of the project.
SettingCopy beneath_copy (const QOB::PathHandle& folder, const QOB::String<char>& shown) {
    SettingCopy ret;
    ret.mPath = shown + QOB::Plain<char> (SETTING_XML);
    const QOB::PathHandle file = QOB::FolderReads::open_for_reading (folder, SETTING_XML);
    struct stat status {};
    if (file.is_open () && ::fstat (file.descriptor (), &status) == 0)
        read_setting_copy (file, status, ret);
    else if (errno == ELOOP)
        ret.mPath = QOB::String<char> ();
    return ret;
}

// The copy in a folder named from outside the project (shown as folder, and
// held open as opened): a project file when that folder is the project
// folder or lies inside it.
SettingCopy copy_in (const ProjectFolder& project, const QOB::String<char>& folder, const QOB::PathHandle& opened) {
    const ProjectFolder::FolderInProject place = project.folder_in_project (opened);
    switch (place.mAnswer) {
    case QOB::FolderPlace::Answer::INSIDE:
        return project_copy (project, place.mPath, folder);
    case QOB::FolderPlace::Answer::CANNOT_TELL:
        return beneath_copy (opened, folder);
    default:
        return outside_copy (folder);
    }
}

bool same_file (const SettingCopy& first, const SettingCopy& second) {
    return first.mOpened && second.mOpened && first.mIdentity == second.mIdentity;
}

// The copies of the settings of the project, in the order the merge takes
// them: the project's own, the current directory's, the executable
// folder's. A copy left out has an empty path.
std::array<SettingCopy, 3> setting_copies (const ProjectFolder& project) {
    std::array<SettingCopy, 3> ret;
    ret[0] = project_copy (project, project.working_path (), project.working_path ());
    // One file reached by two routes is merged once.
    ret[1] = copy_in (project, QOB::FileSystemProc::current_directory (), QOB::PathHandle::open_folder (""));
    if (same_file (ret[1], ret[0]))
        ret[1] = SettingCopy ();
    ret[2] =
        copy_in (project, QOB::module_file_name (), QOB::PathHandle::open_folder (text_of (QOB::module_file_name ())));
    if (same_file (ret[2], ret[0]) || same_file (ret[2], ret[1]))
        ret[2] = SettingCopy ();
    return ret;
}

// The "_Quorlane" elements of the first count copies, for the merge; a copy
// left out is an empty handle.
QOB::Array<QOB::XmlParser> setting_elements (const std::array<SettingCopy, 3>& copies, const int64& count) {
    QOB::Array<QOB::XmlParser> ret = QOB::Array<QOB::XmlParser> (count);
    for (int64 i = 0; i < count; i++)
        ret[i] = copies[std::size_t (i)].mQuorlane;
    return ret;
}

bool is_separator (const char& item) {
    return item == '/' || item == '\\';
}

// Whether the component text[lb, rb) is exactly "..".
bool is_parent_component (const QOB::String<char>& text, const int64& lb, const int64& rb) {
    return rb - lb == 2 && text.get (lb) == '.' && text.get (lb + 1) == '.';
}

bool is_plain_name (const QOB::String<char>& value) {
    const int64 length = value.length ();
    if (length == 0)
        return false;
    for (int64 i = 0; i < length; i++) {
        if (is_separator (value.get (i)))
            return false;
    }
    if (length == 1 && value.get (0) == '.')
        return false;
    return !is_parent_component (value, 0, length);
}

bool is_relative_path (const QOB::String<char>& value) {
    const int64 length = value.length ();
    if (length == 0 || is_separator (value.get (0)))
        return false;
    int64 ix = 0;
    for (int64 i = 0; i <= length; i++) {
        if (i < length && !is_separator (value.get (i)))
            continue;
        if (is_parent_component (value, ix, i))
            return false;
        ix = i + 1;
    }
    return true;
}

QOB::String<char> member_text (const QOB::Plain<uint8>& member) {
    QOB::String<char> ret = QOB::String<char> (member.size () > 0 ? member.size () : 1);
    for (int64 i = 0; i < member.size (); i++)
        ret.get (i) = char (member[i]);
    return ret;
}

// "FF FE": every byte in two upper-case hexadecimal digits.
QOB::String<char> hex_bytes (const QOB::String<uint8>& text) {
    constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string hex;
    for (int64 i = 0; i < text.length (); i++) {
        if (i > 0)
            hex += ' ';
        hex += DIGITS[text.get (i) >> 4];
        hex += DIGITS[text.get (i) & 15];
    }
    return QOB::String<char> (hex.c_str ());
}

void refuse_text (const bool& accepted, const QOB::String<char>& file, const QOB::Plain<uint8>& member,
                  const QOB::String<uint8>& text) {
    if (accepted)
        return;
    QOB::console_blank_print ();
    QOB::console_error ("refused text : ", member_text (member), " = ", hex_bytes (text), " in ", file);
}

} // namespace

QOB::XmlParser ConsistencyProc::load_Quorlane_setting_xml (const QOB::String<char>& working_path) {
    const QOB::StrongRef<ProjectFolder> playing = ContainedRun::playing (working_path);
    if (playing.exist ())
        return load_Quorlane_setting_xml (playing.to ());
    const ProjectFolder project (working_path);
    return load_Quorlane_setting_xml (project);
}

QOB::XmlParser ConsistencyProc::load_Quorlane_setting_xml (const ProjectFolder& project) {
    const std::array<SettingCopy, 3> copies = setting_copies (project);
    return QOB::XmlParser::make (setting_elements (copies, int64 (copies.size ())));
}

QOB::String<char> ConsistencyProc::setting_file_of (const ProjectFolder& project, const QOB::Plain<uint8>& step,
                                                    const QOB::Plain<uint8>& key) {
    const std::array<SettingCopy, 3> copies = setting_copies (project);
    // Earlier copies win, so the key comes from the copy that first brings
    // it into the merge of the copies before it.
    for (std::size_t i = 0; i < copies.size (); i++) {
        if (copies[i].mPath.empty ())
            continue;
        const QOB::XmlParser merged = QOB::XmlParser::make (setting_elements (copies, int64 (i + 1)));
        if (merged.child (QOB::Plain<uint8> ("_Quorlane")).child (step).child (key).exist ())
            return copies[i].mPath;
    }
    return project.working_path () + QOB::Plain<char> (SETTING_XML);
}

void ConsistencyProc::check_file_existance (const QOB::String<char>& path) {
    if (QOB::FileSystemProc::find_file (path))
        return;
    report_missing_file (path);
    dynamic_assert (false);
}

void ConsistencyProc::report_missing_file (const QOB::String<char>& path) {
    QOB::console_blank_print ();
    QOB::console_error ("missing file : ", path);
}

QOB::String<char> ConsistencyProc::asset_file_distort_table_txt () {
    const QOB::Plain<char> table_name = "asset/distortion.txt";
    QOB::String<char> ret;
    const QOB::String<char> current_copy = QOB::FileSystemProc::current_directory () + table_name;
    if (QOB::FileSystemProc::find_file (current_copy)) {
        ret = current_copy;
    } else {
        const QOB::String<char> module_copy = QOB::module_file_name () + table_name;
        if (QOB::FileSystemProc::find_file (module_copy))
            ret = module_copy;
    }
    dynamic_assert (!ret.empty ());
    return ret;
}

void ConsistencyProc::compute_read_array_from_json (const QOB::Array<QOB::JsonParser>& list,
                                                    const QOB::Set<int64>& index, QOB::BitSet<>& group) {
    for (const QOB::JsonParser& i : list) {
        const int64 id = i.value (int64 (-1));
        // Unknown ids and ids mapped to -1 both map to -1.
        const int64 ix = index.map (id);
        if (ix == QOB::VAR_NONE)
            continue;
        dynamic_assert (ix >= 0 && ix < group.size ());
        group.get (ix) = true;
    }
}

void ConsistencyProc::check_relative_name (const QOB::String<char>& file, const QOB::String<char>& value) {
    const bool plain_name = is_plain_name (value);
    if (!plain_name) {
        QOB::console_blank_print ();
        QOB::console_error ("refused file name : ", value, " in ", file);
    }
    dynamic_assert (plain_name);
}

void ConsistencyProc::check_relative_path (const QOB::String<char>& file, const QOB::String<char>& value) {
    const bool relative_path = is_relative_path (value);
    if (!relative_path)
        report_refused_path (file, value);
    dynamic_assert (relative_path);
}

void ConsistencyProc::report_refused_path (const QOB::String<char>& file, const QOB::String<char>& value) {
    QOB::console_blank_print ();
    QOB::console_error ("refused path : ", value, " in ", file);
}

void ConsistencyProc::check_unique_output (const QOB::String<char>& file, const QOB::String<char>& value,
                                           QOB::Set<QOB::String<char>>& seen) {
    // Each call counts as a record of its own, so every repeat is refused.
    check_unique_output (file, value, seen.length (), seen);
}

void ConsistencyProc::check_unique_output (const QOB::String<char>& file, const QOB::String<char>& value,
                                           const int64& record, QOB::Set<QOB::String<char>>& seen) {
    const QOB::String<char> normalised = normalised_relative_path (value);
    const int64 first_record = seen.map (normalised);
    if (first_record == QOB::VAR_NONE) {
        seen.add (normalised, record);
        return;
    }
    const bool unique_output = first_record == record;
    if (!unique_output) {
        QOB::console_blank_print ();
        QOB::console_error ("refused duplicate output : ", value, " in ", file);
    }
    dynamic_assert (unique_output);
}

QOB::String<char> ConsistencyProc::normalised_relative_path (const QOB::String<char>& value) {
    std::string ret;
    int64 ix = 0;
    const int64 length = value.length ();
    for (int64 i = 0; i <= length; i++) {
        if (i < length && !is_separator (value.get (i)))
            continue;
        const bool skipped = i == ix || (i - ix == 1 && value.get (ix) == '.');
        if (!skipped) {
            if (!ret.empty ())
                ret += '/';
            ret.append (&value.get (ix), std::size_t (i - ix));
        }
        ix = i + 1;
    }
    return QOB::String<char> (ret.c_str ());
}

QOB::String<char> ConsistencyProc::checked_local_text (const QOB::String<char>& file, const QOB::Plain<uint8>& member,
                                                       const QOB::String<uint8>& text) {
    check_utf8_text (file, member, text);
    QOB::String<char> ret = QOB::StringProc::cvt_u8s_as (text);
    // The code page holds the text only when it comes back unchanged.
    const bool converts = QOB::StringProc::cvt_u16s_u8s (QOB::StringProc::cvt_as_ws (ret)) == text;
    refuse_text (converts, file, member, text);
    dynamic_assert (converts);
    return ret;
}

void ConsistencyProc::check_utf8_text (const QOB::String<char>& file, const QOB::Plain<uint8>& member,
                                       const QOB::String<uint8>& text) {
    const int64 length = text.length ();
    const bool valid_utf8 = length == 0 || valid_utf8_length (&text.get (0), length) == length;
    refuse_text (valid_utf8, file, member, text);
    dynamic_assert (valid_utf8);
}

int64 ConsistencyProc::valid_utf8_length (const uint8* const& bytes, const int64& size) {
    int64 i = 0;
    while (i < size) {
        const uint8 lead = bytes[i];
        if (lead < 0x80) {
            i++;
            continue;
        }
        // The length of the sequence and the range of its second byte,
        // which rules out overlong forms, surrogates and codes past U+10FFFF.
        int64 sequence_length = 0;
        uint8 lo = 0x80;
        uint8 hi = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            sequence_length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            sequence_length = 3;
            lo = lead == 0xE0 ? 0xA0 : 0x80;
            hi = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            sequence_length = 4;
            lo = lead == 0xF0 ? 0x90 : 0x80;
            hi = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return i;
        }
        if (size - i < sequence_length || bytes[i + 1] < lo || bytes[i + 1] > hi)
            return i;
        for (int64 k = 2; k < sequence_length; k++) {
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF)
                return i;
        }
        i += sequence_length;
    }
    return size;
}

// Built for Linux: the second form.
QOB::String<char> choose_platform_path (const QOB::String<char>& windows_form, const QOB::String<char>& linux_form) {
    return linux_form;
}

void ConsistencyProc::report_overlong_file_name (const QOB::String<char>& file, const QOB::Plain<char>& member,
                                                 const int64& length, const int64& limit) {
    if (length <= limit)
        return;
    QOB::console_blank_print ();
    QOB::console_error ("refused value : ", member, " in ", file, " : makes a file name of ", length,
                        " bytes, more than ", limit);
}

void ConsistencyProc::report_overlong_text (const QOB::String<char>& file, const QOB::Plain<char>& member,
                                            const QOB::Plain<char>& what, const int64& length) {
    if (length <= COMPOSED_TEXT_LIMIT)
        return;
    QOB::console_blank_print ();
    QOB::console_error ("refused value : ", member, " in ", file, " : makes ", what, " of ", length,
                        " characters, more than ", COMPOSED_TEXT_LIMIT);
}

} // namespace ZORV
