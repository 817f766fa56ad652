#pragma once

// PosixAcl: an access control list in the form the system keeps it in a
// file's "system.posix_acl_access" attribute (and a folder's default one in
// "system.posix_acl_default"): a version, then one entry each for the
// owner, the owning group, the named users and groups, the mask and
// everyone else, with their read, write and execute bits. Read and written
// whole by descriptor, a list passes from one file to another as it stands,
// without a library.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace QOB {

// The attributes that hold a file's access ACL and a folder's default one.
inline constexpr const char* ACCESS_ACL_ATTRIBUTE = "system.posix_acl_access";
inline constexpr const char* DEFAULT_ACL_ATTRIBUTE = "system.posix_acl_default";

class PosixAcl {
public:
    // The three entries that a mode's read, write and execute bits stand
    // for: a list the system keeps as the mode alone.
    static PosixAcl of_mode (const mode_t& mode);

    // The list that raw holds; none where raw is not of the system's form
    // or lacks an entry for the owner, the owning group or everyone else.
    static std::optional<PosixAcl> parse (const std::string_view& raw);

    // The list in the system's form.
    std::string raw () const;

    // The read, write and execute bits that a file with this list shows in
    // its mode: the owner's, the mask's where there is one (else the owning
    // group's), and everyone else's.
    mode_t mode () const;

    // The bits a file may keep of this list where the list itself cannot be
    // set: the owning group's own entry in place of the mask, which stood
    // for the named entries too and would hand the group their rights.
    mode_t mode_without_list () const;

    // This list taken as a folder's default: the access list that the system
    // gives a file created in that folder with mode (the owner, the mask, or
    // the owning group where there is no mask, and everyone else limited to
    // the bits of mode; the named entries as they are).
    PosixAcl for_new_file (const mode_t& mode) const;

private:
    struct Entry {
        std::uint16_t mTag = 0;
        std::uint16_t mPermissions = 0;
        std::uint32_t mId = 0;
    };

    // The bits of the first entry with tag; none where there is none.
    std::optional<mode_t> bits_of (const std::uint16_t& tag) const;

    std::vector<Entry> mEntries;
};

} // namespace QOB
