#pragma once
// DOS error codes, and the one table that turns host errors into them.
#include "platform/types.h"

namespace orv::platform::dos_error {

inline constexpr u16 kNone = 0;
inline constexpr u16 kInvalidFunction = 1;
inline constexpr u16 kFileNotFound = 2;
inline constexpr u16 kPathNotFound = 3;
inline constexpr u16 kTooManyOpenFiles = 4;
inline constexpr u16 kAccessDenied = 5;
inline constexpr u16 kInvalidHandle = 6;
inline constexpr u16 kInsufficientMemory = 8;
inline constexpr u16 kInvalidAccessCode = 12;
inline constexpr u16 kNoMoreFiles = 18;
inline constexpr u16 kWriteProtected = 19;
inline constexpr u16 kWriteFault = 29;
inline constexpr u16 kReadFault = 30;
inline constexpr u16 kGeneralFailure = 31;
inline constexpr u16 kSharingViolation = 32;
inline constexpr u16 kFileExists = 80;

// The host call that failed: a few host errors mean different things to DOS depending on it.
enum class HostCall { kOther, kOpen, kRead, kWrite, kClose };

// The DOS error code for a host errno value.
u16 FromErrno(int host_errno);
u16 FromErrno(int host_errno, HostCall call);

}  // namespace orv::platform::dos_error
