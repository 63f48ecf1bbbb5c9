#pragma once
// Archives made in the tests from our own pictures: with Debian's archivers as their users run
// them (jlha, Python's zipfile, tar, 7z, gcab), and with a small LZH writer of ours for the headers
// no archiver writes (damaged, hostile, absolute names, methods libarchive lacks, false sizes).
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace orv::test {

// The time every file of the picture folder has: whole even seconds, which every archive
// format keeps (an LZH level 0 or ZIP header has two-second steps of local time).
inline constexpr std::time_t kPictureTime = 1'234'567'890;

// The folder the archives are made from: aurora.pi with aurora.doc, a picture with a Japanese
// name (桜.pi), and a folder sub/ with valley.pi and valley.doc, all of them our own samples.
void WritePictureFolder(const std::filesystem::path& folder);
// Its files, as the archivers are given them.
const std::vector<std::string>& PictureFolderFiles();

enum class ArchiveTool {
  kJlhaStored0,    // jlha: -lh0-, header level 0, Shift-JIS names
  kJlhaLh5Level1,  // -lh5-, level 1
  kJlhaLh6Level2,  // -lh6-, level 2
  kJlhaLh7Level2,  // -lh7-, level 2
  kZipCp932,       // Python's zipfile: names as raw CP932 bytes, no UTF-8 flag
  kZipUtf8,        // names in UTF-8 with the flag
  kTar,
  kTarGz,
  kTarXz,
  k7z,
  kCab,            // gcab, MSZIP
};

// Makes `archive` (an absolute path) of the folder's files; fails the test when the tool does.
void MakeArchive(ArchiveTool tool, const std::filesystem::path& folder, const std::filesystem::path& archive);

// One LZH level-0 entry as our writer puts it down. The data is stored as given under the
// method named; the original size is the data's unless said otherwise.
struct LzhEntry {
  std::string name;  // the header's bytes: Shift-JIS, "../", "/abs" as they come
  std::string data;
  std::string method = "-lh0-";
  long long original_size = -1;
  bool bad_checksum = false;
};
// The entries and the end mark.
std::string LzhArchive(const std::vector<LzhEntry>& entries);

}  // namespace orv::test
