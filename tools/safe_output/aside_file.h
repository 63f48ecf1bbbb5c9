#pragma once
// An output written aside and put in place when whole, so that nothing the user had is lost on
// a failure. Where the file system makes unnamed files (O_TMPFILE), the file has no name while it
// is written, so that nothing is left of it however the run ends, and it is linked in under the
// output's name at the end: one change to the folder, not a create and a rename. Over an existing
// output, and where a file system makes no unnamed files, it has a short fixed-length name in
// the output's folder (the prefix of the program and six letters), locked while it is there so
// that a later run can tell it from one that a killed run left, and is renamed over the output.
// A node that is no regular file is never replaced; a link is replaced, not followed. The name
// is short whatever the output's, so that any name the folder can hold can be written.
#include <optional>
#include <string>
#include <string_view>

#include "safe_output/output_target.h"

namespace orv::safe_output {

inline constexpr std::size_t kTemporaryLetters = 6;

// The folder that an output's aside file goes to: "." for a name without one.
std::string FolderOf(const std::string& path);

// The permission bits a new file gets: 0666 less the umask.
unsigned NewFileMode();

// Whether a folder entry is a temporary file of this prefix.
bool IsTemporaryName(std::string_view name, std::string_view prefix);

// A step that failed: the system's errno, or the words of a refusal ("it is a folder").
struct OutputError {
  int error = 0;
  std::string refusal;
  std::string Reason() const;
};

// What the output's name held when it was last looked at: a file that a name of its own and a
// rename will replace (an unnamed file would need both and a link as well), or nothing yet.
enum class Over { kNothing, kExistingFile };
Over OverWhat(const Target& target);

class AsideFile {
 public:
  // In the folder of `target`, with the permission bits `mode` (those a new file gets).
  AsideFile(const std::string& target, std::string_view prefix, unsigned mode, Over over = Over::kNothing);
  ~AsideFile();  // the file goes unless it was put in place
  AsideFile(const AsideFile&) = delete;
  AsideFile& operator=(const AsideFile&) = delete;

  // Why the file could not be made; nothing when it was.
  const std::optional<OutputError>& Error() const { return error_; }
  int Descriptor() const { return fd_; }
  std::optional<OutputError> Write(std::string_view bytes);
  // Over the target: an existing regular file only when `replace` (EEXIST otherwise); never a
  // node of another kind, even one put there while the file was written.
  std::optional<OutputError> Commit(bool replace);

 private:
  bool CreateUnnamed();
  void Create();
  int LinkUnnamed(const std::string& name);
  std::optional<OutputError> LinkInPlace(bool replace);
  std::optional<OutputError> NameUnnamed(bool replace);
  std::optional<OutputError> CopyIntoNamed();
  std::optional<OutputError> Rename(bool replace);
  std::optional<OutputError> Refused() const;

  int folder_ = -1;
  std::string target_name_;
  std::string prefix_;
  unsigned mode_ = 0;
  std::string name_;  // empty while the file is unnamed
  int fd_ = -1;
  int slot_ = -1;
  bool placed_ = false;
  std::optional<OutputError> error_;
};

// Removes every aside file still being written, for a signal that ends the process. Safe in a
// signal handler.
void RemoveAsideFiles() noexcept;

// Installs, for SIGINT, SIGTERM and SIGHUP, a handler that removes the aside files and then ends
// the process by the signal as it would have ended; a signal that was ignored stays ignored.
void RemoveAsideFilesOnEndingSignals();

}  // namespace orv::safe_output
