#pragma once

// Upload manifests ("caches/upload.part<N>.json"): the result files of one
// step that the upload stage sends, each as its path below results/ and a
// number for the kind of result. Every step that files results writes its
// manifest with this one writer.

#include "containment/ProjectFolder.hpp"
#include "qob_array.hpp"
#include "qob_string.hpp"

#include <vector>

namespace ZORV {

struct UploadEntry {
    // The result folder, "/" and the file name, in the local code page.
    QOB::String<char> mFile;
    QOB::int64 mClazz = 0;
};

// Appends folder + name with the kind clazz for every name, in order.
void add_upload_entries (std::vector<UploadEntry>& entries, const QOB::Plain<char>& folder,
                         const QOB::ArrayList<QOB::String<char>>& names, const QOB::int64& clazz);

// Replaces the file at path; "file" texts are converted to UTF-8.
void write_upload_manifest (const ProjectFolder& project, const QOB::String<char>& path,
                            const std::vector<UploadEntry>& entries, const QOB::int64& buffer_size);

} // namespace ZORV
