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

// The folder that one thread's outputs go to, held open from one output to the next while its
// path still names it: a look at the path (0.7 us) instead of an open and a close (1.2 us), and
// whether a close can report a write error there, asked once. One folder at a time, so that a
// run over many folders holds no more descriptors than one.
class HeldFolder {
 public:
  HeldFolder() = default;
  ~HeldFolder();
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  // A descriptor for `path`, the held one when the path still names that folder; -1 and errno
  // when it cannot be opened. Valid until the next call.
  int Open(const std::string& path);
  // Whether closing a file written there can fail with an error of its writes (a network file
  // system's); true when not known.
  bool CloseCanFail() const { return close_can_fail_; }

 private:
  void Release();

  std::string path_;
  int fd_ = -1;
  FileId id_;
  bool close_can_fail_ = true;
};

class AsideFile {
 public:
  // In the folder of `target`, with the permission bits `mode` (those a new file gets); through
  // `held` when the caller holds the folder from one output to the next.
  AsideFile(const std::string& target, std::string_view prefix, unsigned mode, Over over = Over::kNothing,
            HeldFolder* held = nullptr);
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
  bool own_folder_ = true;  // else the caller's HeldFolder closes it
  bool close_can_fail_ = true;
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
