/*
 * Answers yes-or-no questions about a file system by looking up the f_type that statfs filled in
 * among the rows of one constant table, where a type with no row gets false for every question.
 */
#include "file_system_kinds.h"

#include <algorithm>
#include <iterator>
#include <linux/magic.h>

namespace platform {

namespace {

// Rows fill these members by position, so their order matters; the last two may be left out and
// are then false, as in the MSDOS row, which sets only keepsNoModes.
struct Kind {
    long magic;
    bool copiesOnWrite;
    bool keepsNoModes;
    bool keepsNoBlockRecords = false;
    bool local = false;
};

// Each magic number needs a single row, since the search stops at the first match.
constexpr Kind kKinds[] = {
    {static_cast<long>(BTRFS_SUPER_MAGIC), true, false, false, true},
    {0xca451a4e, true, false, false, true},        // bcachefs
    {0x2fc12fc1, true, false, false, true},        // ZFS
    {EXT4_SUPER_MAGIC, false, false, false, true}, // ext2, ext3 and ext4
    {XFS_SUPER_MAGIC, false, false, false, true},
    {F2FS_SUPER_MAGIC, false, false, false, true},
    {OVERLAYFS_SUPER_MAGIC, false, false, false, true},
    {MSDOS_SUPER_MAGIC, false, true},
    {0x2011BAB0, false, true}, // exFAT
    {0x5346544e, false, true}, // NTFS
    {SMB_SUPER_MAGIC, false, true},
    {0xFF534D42, false, true}, // CIFS
    {0xFE534D42, false, true}, // SMB2
    {TMPFS_MAGIC, false, false, true, true},
    {static_cast<long>(RAMFS_MAGIC), false, false, true, true},
};

// The kind of the file system, or none where it is not one of these.
const Kind* KindOf(const struct statfs& system) {
    const long magic = static_cast<long>(system.f_type);
    const Kind* found = std::find_if(std::begin(kKinds), std::end(kKinds),
                                     [magic](const Kind& kind) { return kind.magic == magic; });
    // The end pointer is no row, so it becomes null, which callers test before reading a flag.
    return found == std::end(kKinds) ? nullptr : found;
}

} // namespace

bool CopiesOnWrite(const struct statfs& system) {
    const Kind* kind = KindOf(system);
    return kind && kind->copiesOnWrite;
}

bool KeepsNoModes(const struct statfs& system) {
    const Kind* kind = KindOf(system);
    return kind && kind->keepsNoModes;
}

bool KeepsNoBlockRecords(const struct statfs& system) {
    const Kind* kind = KindOf(system);
    return kind && kind->keepsNoBlockRecords;
}

// NFS has no row and the SMB rows leave `local` out, so both give false.
bool ReachedFromThisMachineOnly(const struct statfs& system) {
    const Kind* kind = KindOf(system);
    return kind && kind->local;
}

} // namespace platform
