// Whether a POSIX file system keeps an owner and mode of its own for every entry. File systems
// that do not (FAT, exFAT, NTFS, FUSE, SMB, VirtualBox shared folders) show every entry with the
// owner and mode of their mount options, so neither can prove who made an entry there.
#pragma once

#ifdef __linux__
#include <sys/vfs.h>
#endif

namespace zorit::platform {

inline bool keeps_owner_and_mode(int fd) {
#ifdef __linux__
  struct statfs info {};
  if (::fstatfs(fd, &info) != 0) {
    return true;
  }
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0x4d44UL:      // FAT
    case 0x2011BAB0UL:  // exFAT
    case 0x5346544eUL:  // NTFS
    case 0x7366746eUL:  // NTFS (ntfs3)
    case 0x65735546UL:  // FUSE (ntfs-3g, exfat-fuse, ...)
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x786f4256UL:  // VirtualBox shared folder
      return false;
    default:
      return true;
  }
#else
  (void)fd;
  return true;
#endif
}

}  // namespace zorit::platform
