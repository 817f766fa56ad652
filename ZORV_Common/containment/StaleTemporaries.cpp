#include "containment/StaleTemporaries.hpp"

#include "containment/OverlayTemporaryForms.hpp"

#include <algorithm>

namespace ZORV {

bool is_overlay_temporary (const std::string& name) {
    return std::ranges::any_of (OVERLAY_TEMPORARY_FORMS,
                                [&] (const char* form) { return QOB::has_temporary_form (name, form); });
}

bool is_temporary (const std::string& name) {
    return QOB::is_temporary_name (name) || is_overlay_temporary (name);
}

void remove_stale_temporaries (const QOB::PathHandle& folder) {
    std::vector<std::string> names;
    QOB::FolderFileProc::names_in (folder, names);
    for (const std::string& name : names) {
        if (is_temporary (name))
            QOB::remove_unheld_temporary (folder, name);
    }
}

} // namespace ZORV
