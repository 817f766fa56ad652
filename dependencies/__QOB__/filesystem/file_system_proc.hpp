#pragma once

// FileSystemProc: the static file, folder and path operations. Paths are
// String<char>; both "/" and "\" separate components when a path is read, and
// every path built here uses "/".
//
// These operations go by the path's text, every link on the way followed.
// Files of a folder that comes from outside (a project) and may hold links
// that lead out of it go through the operations beneath an open folder
// instead: resolve_beneath (beneath.hpp) and FolderFileProc, on which
// the module's ProjectFolder stands.

#include "filesystem/file_limits.hpp"

namespace QOB {

class FileSystemProc {
public:
    // Every file size and transfer must stay below this bound.
    static constexpr int64 load_file_size () { return FILE_SIZE_BOUND; }

    // The whole file, read in one piece. Only a regular file is read; the
    // open never waits, so a named pipe or a device fails at once.
    static Buffer<uint8> load_file (const String<char>& path);

    // Replaces the file at the path as a whole: the data goes to a temporary
    // file in the same folder, which is then renamed over the old one (a
    // symbolic link there is replaced, never followed), so a crash never
    // leaves a torn file. A step that fails logs "file not saved : " with the
    // path and the reason ("file saved, folder not synced : " when only the
    // folder's sync failed), then fails.
    static void save_file (const String<char>& path, const Buffer<uint8, ARGC<-4>>& data);

    // Deletes a file; a missing file, a folder or a refusal is not reported.
    static void erase_file (const String<char>& path);

    // Something exists at the path and it is not a folder.
    static bool find_file (const String<char>& path);

    // Destination first, source second. A missing source changes nothing.
    static void move_file (const String<char>& dest, const String<char>& source);

    // New path first, existing file second; a link that cannot be made fails.
    static void link_file (const String<char>& link, const String<char>& existing);

    // New path first, existing file second: the path becomes a hard link to
    // the file, replacing what was there in one rename, so it always holds
    // the old file or the new link. When both already name one file nothing
    // changes. A link that cannot be made logs "hard link failed : " and fails.
    static void relink_file (const String<char>& link, const String<char>& existing);

    // Creates the folder and its missing parents; fails when the folder does
    // not exist afterwards, naming the reason of the level that failed.
    static void build_directory (const String<char>& path);

    // Both paths can be opened and name the same file.
    static bool identical_file (const String<char>& path1, const String<char>& path2);

    // The components of the path in order, without separators. One leading
    // and one trailing separator are allowed; any other empty component fails.
    static Deque<String<char>> decouple_path_name (const String<char>& path);

    // The positions of the components left after dropping "." and letting
    // each ".." cancel the component before it.
    static Deque<int64> resolve_path_parts (const Deque<String<char>>& list);

    // The normalised path, ending in one "/" unless empty. The current
    // directory is put in front only when the first component is "." or "..".
    static String<char> absolute_path (const String<char>& path);

    // The text after the last separator.
    static String<char> file_name (const String<char>& path);

    // The text before the last separator.
    static String<char> parent_path (const String<char>& path);

    // The current directory, ending in one "/".
    static String<char> current_directory ();
};

// The folder of the process's executable itself, every link to it
// followed (where /proc is not mounted too), ending in one "/"; made once.
const String<char>& module_file_name ();

} // namespace QOB
