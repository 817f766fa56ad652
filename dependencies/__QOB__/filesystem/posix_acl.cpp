/*
 * Converts access control lists between the system's byte form, a list of entries and plain mode
 * bits. A list starts from a mode or from parsed bytes, which are refused unless the three basic
 * entries are there. The mode calculations then look entries up by tag through bits_of, and raw
 * writes the entries back in the order they were read.
 */
#include "filesystem/posix_acl.hpp"

namespace QOB {

namespace {

// The system's form: a 4-byte version, then 8-byte entries (a 2-byte tag,
// 2-byte permissions, a 4-byte id), each number little-endian.
constexpr std::uint32_t VERSION = 2;
constexpr std::size_t HEADER_SIZE = 4;
constexpr std::size_t ENTRY_SIZE = 8;

// The tags of the entries this code reads; a named user's (0x02) and a
// named group's (0x08) are carried as they stand.
constexpr std::uint16_t OWNER = 0x01;
constexpr std::uint16_t OWNING_GROUP = 0x04;
constexpr std::uint16_t MASK = 0x10;
constexpr std::uint16_t EVERYONE_ELSE = 0x20;

// The id that entries other than the named ones carry.
constexpr std::uint32_t NO_ID = 0xFFFFFFFF;

constexpr mode_t RIGHTS = 07;

std::uint32_t read_number (const std::string_view& raw, const std::size_t& at, const std::size_t& size) {
    std::uint32_t ret = 0;
    // Goes from the highest byte down, so 02 00 00 00 gives 2 whatever the machine's byte order.
    for (std::size_t i = size; i > 0; i--)
        ret = (ret << 8) | std::uint8_t (raw[at + i - 1]);
    return ret;
}

void write_number (std::string& out, const std::uint32_t& value, const std::size_t& size) {
    for (std::size_t i = 0; i < size; i++)
        out.push_back (char ((value >> (8 * i)) & 0xFF));
}

} // namespace

PosixAcl PosixAcl::of_mode (const mode_t& mode) {
    PosixAcl ret;
    // Mode 0640 gives the owner 6, the owning group 4 and everyone else 0; higher bits such as
    // set-user-id are dropped.
    ret.mEntries = {Entry{OWNER, std::uint16_t ((mode >> 6) & RIGHTS), NO_ID},
                    Entry{OWNING_GROUP, std::uint16_t ((mode >> 3) & RIGHTS), NO_ID},
                    Entry{EVERYONE_ELSE, std::uint16_t (mode & RIGHTS), NO_ID}};
    return ret;
}

std::optional<PosixAcl> PosixAcl::parse (const std::string_view& raw) {
    // The length is checked first: a shorter input would wrap the unsigned subtraction and be read
    // past its end. Three entries make 4 + 3 * 8 = 28 bytes.
    if (raw.size () < HEADER_SIZE || (raw.size () - HEADER_SIZE) % ENTRY_SIZE != 0 ||
        read_number (raw, 0, 4) != VERSION)
        return std::nullopt;
    PosixAcl ret;
    for (std::size_t at = HEADER_SIZE; at < raw.size (); at += ENTRY_SIZE)
        ret.mEntries.push_back (Entry{std::uint16_t (read_number (raw, at, 2)),
                                      std::uint16_t (read_number (raw, at + 2, 2)), read_number (raw, at + 4, 4)});
    if (!ret.bits_of (OWNER) || !ret.bits_of (OWNING_GROUP) || !ret.bits_of (EVERYONE_ELSE))
        return std::nullopt;
    return ret;
}

std::string PosixAcl::raw () const {
    std::string ret;
    write_number (ret, VERSION, 4);
    for (const Entry& i : mEntries) {
        write_number (ret, i.mTag, 2);
        write_number (ret, i.mPermissions, 2);
        write_number (ret, i.mId, 4);
    }
    return ret;
}

mode_t PosixAcl::mode () const {
    // With the owning group at 4 and a mask of 6, the group digit is 6 here but 4 in
    // mode_without_list.
    const mode_t group_class = bits_of (MASK).value_or (bits_of (OWNING_GROUP).value_or (0));
    return (bits_of (OWNER).value_or (0) << 6) | (group_class << 3) | bits_of (EVERYONE_ELSE).value_or (0);
}

mode_t PosixAcl::mode_without_list () const {
    return (bits_of (OWNER).value_or (0) << 6) | (bits_of (OWNING_GROUP).value_or (0) << 3) |
           bits_of (EVERYONE_ELSE).value_or (0);
}

PosixAcl PosixAcl::for_new_file (const mode_t& mode) const {
    PosixAcl ret = *this;
    // With a mask, the owning group's entry stays as it is, since the mask alone takes the limit:
    // mask 7 and mode 0640 leave mask 4.
    const bool masked = bits_of (MASK).has_value ();
    for (Entry& i : ret.mEntries) {
        const bool group_class = i.mTag == (masked ? MASK : OWNING_GROUP);
        if (i.mTag == OWNER)
            i.mPermissions &= (mode >> 6) & RIGHTS;
        else if (group_class)
            i.mPermissions &= (mode >> 3) & RIGHTS;
        else if (i.mTag == EVERYONE_ELSE)
            i.mPermissions &= mode & RIGHTS;
    }
    return ret;
}

std::optional<mode_t> PosixAcl::bits_of (const std::uint16_t& tag) const {
    for (const Entry& i : mEntries) {
        if (i.mTag == tag)
            return mode_t (i.mPermissions & RIGHTS);
    }
    return std::nullopt;
}

} // namespace QOB
