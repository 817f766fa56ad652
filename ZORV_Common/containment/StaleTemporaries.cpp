/*
 * Matches a name against the reserved temporary forms; a match says nothing of whether the file is
 * still held, which its lock decides.
 */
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

} // namespace ZORV
