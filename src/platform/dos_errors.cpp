#include "platform/dos_errors.h"

#include <cerrno>

namespace orv::platform::dos_error {
namespace {

struct Mapping {
  int host_errno;
  HostCall only_for;  // kOther: whatever the call
  u16 dos_code;
};

// DOS has a much smaller vocabulary than the host, so most rows fold several host causes into
// the one code a DOS program knows how to report:
// - A missing file is 2. A path through something that is not a directory, a name too long for
//   the host, or a loop of links all mean the path cannot be walked: 3. (ENOENT with a missing
//   parent directory becomes 3 as well; the file services check that, since errno cannot say.)
// - Both the per-process and the system-wide limit on open files are DOS's "too many open
//   files".
// - Permission of any kind, and a directory where a file was wanted, are "access denied", as
//   DOS answers an open of a directory entry.
// - EINVAL from an open is the host refusing its flags, which only a bad access code produces.
// - An I/O error is the disk failing: a write fault when writing or closing (a close may be
//   where buffered writes fail), a read fault when reading.
// - A file in use by the system (a running program, a mount point) is a sharing violation.
// - Everything else is a general failure: the honest answer when DOS has no word for it.
constexpr Mapping kTable[] = {
    {ENOENT, HostCall::kOther, kFileNotFound},
    {ENOTDIR, HostCall::kOther, kPathNotFound},
    {ENAMETOOLONG, HostCall::kOther, kPathNotFound},
    {ELOOP, HostCall::kOther, kPathNotFound},
    {EMFILE, HostCall::kOther, kTooManyOpenFiles},
    {ENFILE, HostCall::kOther, kTooManyOpenFiles},
    {EACCES, HostCall::kOther, kAccessDenied},
    {EPERM, HostCall::kOther, kAccessDenied},
    {EISDIR, HostCall::kOther, kAccessDenied},
    {EBADF, HostCall::kOther, kInvalidHandle},
    {ENOMEM, HostCall::kOther, kInsufficientMemory},
    {EINVAL, HostCall::kOpen, kInvalidAccessCode},
    {EROFS, HostCall::kOther, kWriteProtected},
    {EIO, HostCall::kWrite, kWriteFault},
    {EIO, HostCall::kClose, kWriteFault},
    {EIO, HostCall::kRead, kReadFault},
    {EEXIST, HostCall::kOther, kFileExists},
    {ETXTBSY, HostCall::kOther, kSharingViolation},
    {EBUSY, HostCall::kOther, kSharingViolation},
};

}  // namespace

u16 FromErrno(int host_errno, HostCall call) {
  for (const Mapping& row : kTable) {
    if (row.host_errno != host_errno) continue;
    if (row.only_for == HostCall::kOther || row.only_for == call) return row.dos_code;
  }
  return kGeneralFailure;
}

u16 FromErrno(int host_errno) { return FromErrno(host_errno, HostCall::kOther); }

}  // namespace orv::platform::dos_error
