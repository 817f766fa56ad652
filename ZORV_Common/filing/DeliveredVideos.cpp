#include "filing/DeliveredVideos.hpp"

#include "filing/ResultLinks.hpp"
#include "filing/UploadManifest.hpp"

#include "qob_debugger.hpp"

#include <climits>

#include <unistd.h>

namespace ZORV {

void link_delivered_videos (const QOB::String<char>& working_path, const QOB::ArrayList<QOB::String<char>>& names,
                            const QOB::String<char>& request_file) {
    const QOB::String<char> r1x = working_path + QOB::Plain<char> ("caches/videos");
    const QOB::int64 r2x = file_name_limit (r1x);
    // Such a name is then missing from caches/videos/: the request is what
    // was wrong, not the program that should have written it.
    for (const QOB::String<char>& i : names)
        report_overlong_file_name (request_file, "name", i.length (), r2x);
    link_result_files (working_path, "caches/videos/", "results/videos/", names, request_file);
}

void write_upload_part10 (const QOB::String<char>& working_path, const QOB::ArrayList<QOB::String<char>>& names,
                          const QOB::int64& clazz, const QOB::int64& buffer_size) {
    std::vector<UploadEntry> rax;
    add_upload_entries (rax, "videos/", names, clazz);
    write_upload_manifest (working_path, working_path + QOB::Plain<char> ("caches/upload.part10.json"), rax,
                           buffer_size);
}

QOB::int64 file_name_limit (const QOB::String<char>& folder) {
    const long r1x = folder.empty () ? -1 : ::pathconf (&folder.get (0), _PC_NAME_MAX);
    return r1x > 0 ? QOB::int64 (r1x) : QOB::int64 (NAME_MAX);
}

void report_overlong_file_name (const QOB::String<char>& file, const QOB::Plain<char>& member, const QOB::int64& length,
                                const QOB::int64& limit) {
    if (length <= limit)
        return;
    QOB::console_blank_print ();
    QOB::console_error ("refused value : ", member, " in ", file, " : makes a file name of ", length,
                        " bytes, more than ", limit);
}

void report_overlong_text (const QOB::String<char>& file, const QOB::Plain<char>& member, const QOB::Plain<char>& what,
                           const QOB::int64& length) {
    if (length <= COMPOSED_TEXT_LIMIT)
        return;
    QOB::console_blank_print ();
    QOB::console_error ("refused value : ", member, " in ", file, " : makes ", what, " of ", length,
                        " characters, more than ", COMPOSED_TEXT_LIMIT);
}

} // namespace ZORV
