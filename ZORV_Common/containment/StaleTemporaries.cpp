#include "containment/StaleTemporaries.hpp"

#include <cctype>

namespace ZORV {

namespace {

bool ends_at (const std::string& text, const std::size_t& at, const std::string& ending) {
    return text.size () == at + ending.size () && text.compare (at, ending.size (), ending) == 0;
}

} // namespace

bool is_overlay_temporary (const std::string& name) {
    const std::string r1x = ".overlay-";
    if (name.compare (0, r1x.size (), r1x) != 0)
        return false;
    std::size_t r2x = r1x.size ();
    const std::size_t r3x = r2x;
    while (r2x < name.size () && std::isdigit (static_cast<unsigned char> (name[r2x])) != 0 && r2x - r3x < 20)
        r2x++;
    if (r2x == r3x || r2x - r3x >= 20 || r2x >= name.size () || name[r2x++] != '-')
        return false;
    for (int i = 0; i < 6; i++, r2x++) {
        if (r2x >= name.size () || std::isalnum (static_cast<unsigned char> (name[r2x])) == 0)
            return false;
    }
    return ends_at (name, r2x, ".mp4") || ends_at (name, r2x, ".flv");
}

bool is_temporary (const std::string& name) {
    return QOB::is_temporary_name (name) || is_overlay_temporary (name);
}

void remove_stale_temporaries (const QOB::PathHandle& folder) {
    std::vector<std::string> names;
    QOB::FolderFileProc::names_in (folder, names);
    for (const std::string& i : names) {
        if (is_temporary (i))
            QOB::remove_unheld_temporary (folder, i);
    }
}

} // namespace ZORV
