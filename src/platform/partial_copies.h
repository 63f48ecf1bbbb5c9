#pragma once
// The temporary files of copies in progress, for the one moment when no object can clean up: a
// signal that ends the process. Signals are process-wide, so this one registry is too; a handler
// may call RemovePartialCopies, which only unlinks the paths it holds (async-signal-safe).
#include <string_view>

namespace orv::platform {

// Holds a path until Forget; -1 when it cannot hold one more (the copy then goes on without
// the protection, as it did before). The path must stay the same until Forget.
int RememberPartialCopy(std::string_view host_path);
void ForgetPartialCopy(int slot);

// Unlinks every temporary file still registered; whether there was one. Safe in a signal
// handler.
bool RemovePartialCopies() noexcept;

}  // namespace orv::platform
