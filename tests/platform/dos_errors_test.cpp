/*
 * Checks the table that turns a host errno into a DOS error code, where the same errno can give a
 * different code depending on the kind of host call that failed.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/dos_errors.h"

namespace orv::platform {
namespace {

using dos_error::HostCall;

struct ErrnoCase {
  int host_errno;
  HostCall call;
  u16 dos_code;
};
void PrintTo(const ErrnoCase& c, std::ostream* os) { *os << "errno " << c.host_errno; }

class ErrorTable : public testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrorTable, GivesTheDosCode) {
  const ErrnoCase& c = GetParam();
  EXPECT_EQ(dos_error::FromErrno(c.host_errno, c.call), c.dos_code) << "errno " << c.host_errno;
}

// EINVAL is 12 from an open but 31 from a read, and EIO is 30 from a read but 29 from a write or a
// close. The other errnos are tried with one call each.
INSTANTIATE_TEST_SUITE_P(
    HostErrors, ErrorTable,
    testing::Values(ErrnoCase{ENOENT, HostCall::kOpen, 2}, ErrnoCase{ENOTDIR, HostCall::kOpen, 3},
                    ErrnoCase{ENAMETOOLONG, HostCall::kOpen, 3}, ErrnoCase{ELOOP, HostCall::kOpen, 3},
                    ErrnoCase{EMFILE, HostCall::kOpen, 4}, ErrnoCase{ENFILE, HostCall::kOpen, 4},
                    ErrnoCase{EACCES, HostCall::kOpen, 5}, ErrnoCase{EPERM, HostCall::kOther, 5},
                    ErrnoCase{EISDIR, HostCall::kOpen, 5}, ErrnoCase{EBADF, HostCall::kRead, 6},
                    ErrnoCase{ENOMEM, HostCall::kOpen, 8}, ErrnoCase{EINVAL, HostCall::kOpen, 12},
                    ErrnoCase{EINVAL, HostCall::kRead, 31}, ErrnoCase{EROFS, HostCall::kOpen, 19},
                    ErrnoCase{EIO, HostCall::kWrite, 29}, ErrnoCase{EIO, HostCall::kClose, 29},
                    ErrnoCase{EIO, HostCall::kRead, 30}, ErrnoCase{EEXIST, HostCall::kOpen, 80},
                    ErrnoCase{ETXTBSY, HostCall::kOpen, 32}, ErrnoCase{EBUSY, HostCall::kOther, 32},
                    ErrnoCase{EXDEV, HostCall::kOther, 31}, ErrnoCase{EPIPE, HostCall::kWrite, 31}));

TEST(ErrorTable, WithoutACallIsTheGeneralAnswer) {
  EXPECT_EQ(dos_error::FromErrno(ENOENT), 2);
  EXPECT_EQ(dos_error::FromErrno(EACCES), 5);
  // Without a call, EINVAL takes the answer a read gets, 31, and not the 12 of an open.
  EXPECT_EQ(dos_error::FromErrno(EINVAL), 31);
}

}  // namespace
}  // namespace orv::platform
