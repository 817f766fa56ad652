#pragma once

// Access ACLs written and read back as the raw attributes the system keeps
// them in ("system.posix_acl_access", a folder's "system.posix_acl_default"),
// since the build machines have no setfacl or getfacl: a 4-byte version,
// then 8-byte entries (tag, permissions, id), little-endian. The list is
// built here byte by byte, apart from the module's own code.

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/xattr.h>

namespace test_support {

inline constexpr const char* ACCESS_ACL = "system.posix_acl_access";
inline constexpr const char* DEFAULT_ACL = "system.posix_acl_default";

struct AclEntry {
    enum Tag : std::uint16_t {
        OWNER = 0x01,
        NAMED_USER = 0x02,
        OWNING_GROUP = 0x04,
        NAMED_GROUP = 0x08,
        MASK = 0x10,
        OTHERS = 0x20,
    };

    Tag mTag;
    std::uint16_t mPermissions;
    // The user or group of a named entry; the others carry none.
    std::uint32_t mId = 0xFFFFFFFF;
};

// The list in the system's form; entries in the order the system keeps
// (owner, named users, owning group, named groups, mask, others).
inline std::string raw_acl (const std::vector<AclEntry>& entries) {
    std::string ret;
    const auto put = [&ret] (const std::uint32_t& value, const int& bytes) {
        for (int i = 0; i < bytes; i++)
            ret.push_back (char ((value >> (8 * i)) & 0xFF));
    };
    put (2, 4);
    for (const AclEntry& i : entries) {
        put (i.mTag, 2);
        put (i.mPermissions, 2);
        put (i.mId, 4);
    }
    return ret;
}

// Sets the attribute of path (a link there not followed); false (errno
// set) where it cannot be.
inline bool write_acl (const std::filesystem::path& path, const char* const& attribute, const std::string& raw) {
    return ::lsetxattr (path.c_str (), attribute, raw.data (), raw.size (), 0) == 0;
}

// The attribute of path; empty where it has none, "error: <errno>" where
// it cannot be read.
inline std::string read_acl (const std::filesystem::path& path, const char* const& attribute = ACCESS_ACL) {
    std::string ret (4096, '\0');
    const ssize_t size = ::lgetxattr (path.c_str (), attribute, ret.data (), ret.size ());
    if (size < 0)
        return errno == ENODATA ? std::string () : "error: " + std::to_string (errno);
    ret.resize (std::size_t (size));
    return ret;
}

} // namespace test_support
