#include "containment/Containment.hpp"

#include "ConsistencyProc.hpp"

#include "qob_debugger.hpp"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace ZORV {

namespace {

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

} // namespace

void Containment::check_folder (const QOB::String<char>& working_path, const QOB::String<char>& folder) {
    const bool inside_the_project = folder_inside (text_of (working_path), text_of (folder));
    refuse_path (inside_the_project, "outside the project : ", folder);
    dynamic_assert (inside_the_project);
}

void Containment::check_output (const QOB::String<char>& working_path, const QOB::String<char>& path) {
    check_folder (working_path, QOB::FileSystemProc::parent_path (path));
    struct stat r1x {};
    const bool regular_file = ::lstat (text_of (path).c_str (), &r1x) != 0 || S_ISREG (r1x.st_mode);
    refuse_path (regular_file, "not a regular file : ", path);
    dynamic_assert (regular_file);
}

void Containment::check_input (const QOB::String<char>& working_path, const QOB::String<char>& path) {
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
            ? inside (working_path, path)
            : folder_inside (text_of (working_path), text_of (QOB::FileSystemProc::parent_path (path)));
    refuse_path (inside_the_project, "outside the project : ", path);
    dynamic_assert (inside_the_project);
}

void Containment::check_named_input (const QOB::String<char>& working_path, const QOB::String<char>& relative) {
    if (!relative.empty ())
        check_input (working_path, working_path + relative);
}

void Containment::check_file (const QOB::String<char>& working_path, const QOB::String<char>& path) {
    if (!anything_at (path))
        ConsistencyProc::check_file_existance (path);
    check_input (working_path, path);
}

bool Containment::anything_at (const QOB::String<char>& path) {
    struct stat r1x {};
    return !path.empty () && ::lstat (text_of (path).c_str (), &r1x) == 0;
}

bool Containment::inside (const QOB::String<char>& working_path, const QOB::String<char>& path) {
    return lies_inside (real_path_of (text_of (path)), project_real_path (text_of (working_path)));
}

void Containment::build_folder (const QOB::String<char>& working_path, const QOB::String<char>& folder) {
    check_folder (working_path, folder);
    QOB::FileSystemProc::build_directory (folder);
}

void Containment::erase_file (const QOB::String<char>& working_path, const QOB::String<char>& path) {
    check_folder (working_path, QOB::FileSystemProc::parent_path (path));
    QOB::FileSystemProc::erase_file (path);
}

void Containment::save_file (const QOB::String<char>& working_path, const QOB::String<char>& path,
                             const QOB::Buffer<QOB::uint8, QOB::ARGC<-4>>& data) {
    check_folder (working_path, QOB::FileSystemProc::parent_path (path));
    QOB::FileSystemProc::save_file (path, data);
}

} // namespace ZORV
