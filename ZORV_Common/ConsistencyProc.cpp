#include "ConsistencyProc.hpp"

#include "frame/ByteView.hpp"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace ZORV {

namespace {

using QOB::int64;
using QOB::uint8;

// The "_Quorlane" element of one copy, or an empty handle when the copy is
// missing, unreadable or malformed.
QOB::XmlParser read_setting_copy (const QOB::String<char>& path) {
    QOB::XmlParser ret;
    QOB::_CALL_TRY_ (
        [&] () {
            const QOB::Buffer<QOB::uint8> r1x = QOB::FileSystemProc::load_file (path);
            const QOB::XmlParser r2x = QOB::XmlParser::make (byte_view (r1x));
            ret = r2x.child (QOB::Plain<QOB::uint8> ("_Quorlane"));
        },
        [&] () { ret = QOB::XmlParser (); });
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
    const int64 r1x = value.length ();
    if (r1x == 0)
        return false;
    for (int64 i = 0; i < r1x; i++) {
        if (is_separator (value.get (i)))
            return false;
    }
    if (r1x == 1 && value.get (0) == '.')
        return false;
    return !is_parent_component (value, 0, r1x);
}

bool is_relative_path (const QOB::String<char>& value) {
    const int64 r1x = value.length ();
    if (r1x == 0 || is_separator (value.get (0)))
        return false;
    int64 ix = 0;
    for (int64 i = 0; i <= r1x; i++) {
        if (i < r1x && !is_separator (value.get (i)))
            continue;
        if (is_parent_component (value, ix, i))
            return false;
        ix = i + 1;
    }
    return true;
}

std::string text_of (const QOB::String<char>& text) {
    if (text.empty ())
        return std::string ();
    return std::string (&text.get (0), std::size_t (text.length ()));
}

// The path with every link followed, or "" when it cannot be resolved.
std::string real_path_of (const std::string& path) {
    char* const r1x = ::realpath (path.c_str (), nullptr);
    if (r1x == nullptr)
        return std::string ();
    const std::string ret = r1x;
    std::free (r1x);
    return ret;
}

bool lies_inside (const std::string& real, const std::string& root) {
    if (real.empty () || root.empty () || real.compare (0, root.size (), root) != 0)
        return false;
    return real.size () == root.size () || root.back () == '/' || real[root.size ()] == '/';
}

// The text before its last component; trailing separators are dropped
// first.
std::string parent_text (const std::string& path) {
    std::size_t r1x = path.find_last_not_of ("/\\");
    if (r1x == std::string::npos)
        return std::string ();
    const std::size_t r2x = path.find_last_of ("/\\", r1x);
    return r2x == std::string::npos ? std::string () : path.substr (0, r2x + 1);
}

// The real path of the nearest level of path that exists: a level still to
// be made cannot be a link.
std::string nearest_real_path (const std::string& path) {
    std::string r1x = path;
    while (!r1x.empty ()) {
        const std::string ret = real_path_of (r1x);
        if (!ret.empty () || (errno != ENOENT && errno != ENOTDIR))
            return ret;
        r1x = parent_text (r1x);
    }
    return std::string ();
}

// The real path of the project folder. Every check asks for it, so each
// thread keeps the last one it resolved.
const std::string& project_real_path (const std::string& working_path) {
    thread_local std::string mText;
    thread_local std::string mReal;
    if (mReal.empty () || mText != working_path) {
        mReal = real_path_of (working_path);
        mText = working_path;
    }
    return mReal;
}

// Whether the folder lies inside the project. A step checks a few folders
// for many files in turn, so each thread keeps its last answers, each for as
// long as the same folder (the same file system entry) stands at the path;
// the project is taken not to change under a running step.
bool folder_inside (const std::string& working_path, const std::string& folder) {
    struct KNOWN {
        std::string mWorkingPath;
        std::string mFolder;
        dev_t mDevice = 0;
        ino_t mNode = 0;
    };
    constexpr std::size_t ROOM = 8;
    thread_local std::array<KNOWN, ROOM> mKnown;
    thread_local std::size_t mNext = 0;
    // Only a folder itself is remembered, never a link to one.
    struct stat r1x {};
    const bool r2x = ::lstat (folder.c_str (), &r1x) == 0 && S_ISDIR (r1x.st_mode);
    if (r2x) {
        for (const KNOWN& i : mKnown) {
            if (i.mDevice == r1x.st_dev && i.mNode == r1x.st_ino && i.mFolder == folder &&
                i.mWorkingPath == working_path)
                return true;
        }
    }
    const bool ret = lies_inside (nearest_real_path (folder), project_real_path (working_path));
    if (ret && r2x) {
        mKnown[mNext] = KNOWN{working_path, folder, r1x.st_dev, r1x.st_ino};
        mNext = (mNext + 1) % ROOM;
    }
    return ret;
}

void refuse_path (const bool& accepted, const QOB::Plain<char>& problem, const QOB::String<char>& path) {
    if (accepted)
        return;
    QOB::console_blank_print ();
    QOB::console_error (problem, path);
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
    std::string r1x;
    for (int64 i = 0; i < text.length (); i++) {
        if (i > 0)
            r1x += ' ';
        r1x += DIGITS[text.get (i) >> 4];
        r1x += DIGITS[text.get (i) & 15];
    }
    return QOB::String<char> (r1x.c_str ());
}

void refuse_text (const bool& accepted, const QOB::String<char>& file, const QOB::Plain<uint8>& member,
                  const QOB::String<uint8>& text) {
    if (accepted)
        return;
    QOB::console_blank_print ();
    QOB::console_error ("refused text : ", member_text (member), " = ", hex_bytes (text), " in ", file);
}

} // namespace

QOB::XmlParser ConsistencyProc::load_Quorlane_setting_xml (const QOB::String<char>& folder) {
    const QOB::Plain<char> r1x = "setting.xml";
    QOB::Array<QOB::XmlParser> rax = QOB::Array<QOB::XmlParser> (3);
    const QOB::String<char> r2x = folder + r1x;
    // The project's copy is a project file: one that resolves to a file
    // outside the project is left out like a broken one.
    if (inside_project (folder, r2x))
        rax[0] = read_setting_copy (r2x);
    const QOB::String<char> r3x = QOB::FileSystemProc::current_directory () + r1x;
    // One file reached by two routes is merged once.
    if (!QOB::FileSystemProc::identical_file (r3x, r2x))
        rax[1] = read_setting_copy (r3x);
    const QOB::String<char> r4x = QOB::module_file_name () + r1x;
    if (!QOB::FileSystemProc::identical_file (r4x, r2x) && !QOB::FileSystemProc::identical_file (r4x, r3x))
        rax[2] = read_setting_copy (r4x);
    return QOB::XmlParser::make (rax);
}

void ConsistencyProc::check_file_existance (const QOB::String<char>& path) {
    if (QOB::FileSystemProc::find_file (path))
        return;
    QOB::console_blank_print ();
    QOB::console_error ("missing file : ", path);
    dynamic_assert (false);
}

QOB::String<char> ConsistencyProc::asset_file_distort_table_txt () {
    const QOB::Plain<char> r1x = "asset/distortion.txt";
    QOB::String<char> ret;
    const QOB::String<char> r2x = QOB::FileSystemProc::current_directory () + r1x;
    if (QOB::FileSystemProc::find_file (r2x)) {
        ret = r2x;
    } else {
        const QOB::String<char> r3x = QOB::module_file_name () + r1x;
        if (QOB::FileSystemProc::find_file (r3x))
            ret = r3x;
    }
    dynamic_assert (!ret.empty ());
    return ret;
}

void ConsistencyProc::compute_read_array_from_json (const QOB::Array<QOB::JsonParser>& list,
                                                    const QOB::Set<int64>& index, QOB::BitSet<>& group) {
    for (const QOB::JsonParser& i : list) {
        const int64 r1x = i.value (int64 (-1));
        // Unknown ids and ids mapped to -1 both map to -1.
        const int64 ix = index.map (r1x);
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
    if (!relative_path) {
        QOB::console_blank_print ();
        QOB::console_error ("refused path : ", value, " in ", file);
    }
    dynamic_assert (relative_path);
}

void ConsistencyProc::check_unique_output (const QOB::String<char>& file, const QOB::String<char>& value,
                                           QOB::Set<QOB::String<char>>& seen) {
    // Each call counts as a record of its own, so every repeat is refused.
    check_unique_output (file, value, seen.length (), seen);
}

void ConsistencyProc::check_unique_output (const QOB::String<char>& file, const QOB::String<char>& value,
                                           const int64& record, QOB::Set<QOB::String<char>>& seen) {
    const QOB::String<char> r1x = normalised_relative_path (value);
    const int64 r2x = seen.map (r1x);
    if (r2x == QOB::VAR_NONE) {
        seen.add (r1x, record);
        return;
    }
    const bool unique_output = r2x == record;
    if (!unique_output) {
        QOB::console_blank_print ();
        QOB::console_error ("refused duplicate output : ", value, " in ", file);
    }
    dynamic_assert (unique_output);
}

QOB::String<char> ConsistencyProc::normalised_relative_path (const QOB::String<char>& value) {
    std::string ret;
    int64 ix = 0;
    const int64 r1x = value.length ();
    for (int64 i = 0; i <= r1x; i++) {
        if (i < r1x && !is_separator (value.get (i)))
            continue;
        const bool r2x = i == ix || (i - ix == 1 && value.get (ix) == '.');
        if (!r2x) {
            if (!ret.empty ())
                ret += '/';
            ret.append (&value.get (ix), std::size_t (i - ix));
        }
        ix = i + 1;
    }
    return QOB::String<char> (ret.c_str ());
}

void ConsistencyProc::check_project_folder (const QOB::String<char>& working_path, const QOB::String<char>& folder) {
    const bool inside_the_project = folder_inside (text_of (working_path), text_of (folder));
    refuse_path (inside_the_project, "outside the project : ", folder);
    dynamic_assert (inside_the_project);
}

void ConsistencyProc::check_project_output (const QOB::String<char>& working_path, const QOB::String<char>& path) {
    check_project_folder (working_path, QOB::FileSystemProc::parent_path (path));
    struct stat r1x {};
    const bool regular_file = ::lstat (text_of (path).c_str (), &r1x) != 0 || S_ISREG (r1x.st_mode);
    refuse_path (regular_file, "not a regular file : ", path);
    dynamic_assert (regular_file);
}

void ConsistencyProc::check_project_input (const QOB::String<char>& working_path, const QOB::String<char>& path) {
    const std::string r1x = text_of (path);
    struct stat r2x {};
    if (::lstat (r1x.c_str (), &r2x) != 0)
        return;
    // A dangling link is no file either.
    struct stat r3x {};
    const bool regular_file = ::stat (r1x.c_str (), &r3x) == 0 && S_ISREG (r3x.st_mode);
    refuse_path (regular_file, "not a regular file : ", path);
    dynamic_assert (regular_file);
    // A file that is no link lies where its folder lies.
    const bool inside_the_project =
        S_ISLNK (r2x.st_mode)
            ? inside_project (working_path, path)
            : folder_inside (text_of (working_path), text_of (QOB::FileSystemProc::parent_path (path)));
    refuse_path (inside_the_project, "outside the project : ", path);
    dynamic_assert (inside_the_project);
}

void ConsistencyProc::check_named_input (const QOB::String<char>& working_path, const QOB::String<char>& relative) {
    if (!relative.empty ())
        check_project_input (working_path, working_path + relative);
}

void ConsistencyProc::check_project_file (const QOB::String<char>& working_path, const QOB::String<char>& path) {
    if (!anything_at (path))
        check_file_existance (path);
    check_project_input (working_path, path);
}

bool ConsistencyProc::anything_at (const QOB::String<char>& path) {
    struct stat r1x {};
    return !path.empty () && ::lstat (text_of (path).c_str (), &r1x) == 0;
}

bool ConsistencyProc::inside_project (const QOB::String<char>& working_path, const QOB::String<char>& path) {
    return lies_inside (real_path_of (text_of (path)), project_real_path (text_of (working_path)));
}

void ConsistencyProc::build_project_folder (const QOB::String<char>& working_path, const QOB::String<char>& folder) {
    check_project_folder (working_path, folder);
    QOB::FileSystemProc::build_directory (folder);
}

void ConsistencyProc::erase_project_file (const QOB::String<char>& working_path, const QOB::String<char>& path) {
    check_project_folder (working_path, QOB::FileSystemProc::parent_path (path));
    QOB::FileSystemProc::erase_file (path);
}

void ConsistencyProc::save_project_file (const QOB::String<char>& working_path, const QOB::String<char>& path,
                                         const QOB::Buffer<uint8, QOB::ARGC<-4>>& data) {
    check_project_folder (working_path, QOB::FileSystemProc::parent_path (path));
    QOB::FileSystemProc::save_file (path, data);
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
    const int64 r1x = text.length ();
    const bool valid_utf8 = r1x == 0 || valid_utf8_length (&text.get (0), r1x) == r1x;
    refuse_text (valid_utf8, file, member, text);
    dynamic_assert (valid_utf8);
}

int64 ConsistencyProc::valid_utf8_length (const uint8* const& bytes, const int64& size) {
    int64 i = 0;
    while (i < size) {
        const uint8 r1x = bytes[i];
        if (r1x < 0x80) {
            i++;
            continue;
        }
        // The length of the sequence and the range of its second byte,
        // which rules out overlong forms, surrogates and codes past U+10FFFF.
        int64 r2x = 0;
        uint8 lo = 0x80;
        uint8 hi = 0xBF;
        if (r1x >= 0xC2 && r1x <= 0xDF) {
            r2x = 2;
        } else if (r1x >= 0xE0 && r1x <= 0xEF) {
            r2x = 3;
            lo = r1x == 0xE0 ? 0xA0 : 0x80;
            hi = r1x == 0xED ? 0x9F : 0xBF;
        } else if (r1x >= 0xF0 && r1x <= 0xF4) {
            r2x = 4;
            lo = r1x == 0xF0 ? 0x90 : 0x80;
            hi = r1x == 0xF4 ? 0x8F : 0xBF;
        } else {
            return i;
        }
        if (size - i < r2x || bytes[i + 1] < lo || bytes[i + 1] > hi)
            return i;
        for (int64 k = 2; k < r2x; k++) {
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF)
                return i;
        }
        i += r2x;
    }
    return size;
}

// Built for Linux: the second form.
QOB::String<char> choose_platform_path (const QOB::String<char>& windows_form, const QOB::String<char>& linux_form) {
    return linux_form;
}

int64 ConsistencyProc::file_name_limit (const QOB::String<char>& folder) {
    const long r1x = folder.empty () ? -1 : ::pathconf (&folder.get (0), _PC_NAME_MAX);
    return r1x > 0 ? int64 (r1x) : int64 (NAME_MAX);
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
