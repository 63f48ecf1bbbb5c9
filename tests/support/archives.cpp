/*
 * Makes test archives in two ways: by running installed archivers over a folder of samples, and by
 * assembling LZH bytes in memory. For the first way WritePictureFolder must run before
 * MakeArchive, whose helpers start their tool inside that folder and pass it the relative names
 * from PictureFolderFiles. LzhArchive needs neither folder nor tool, but stamps its entries with
 * the same time.
 */
#include "support/archives.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/run_orv.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

std::string Sample(const std::string& name) { return std::string(ORV_SOURCE_DIR) + "/samples/" + name; }

// The zip writer of Python's zipfile with the name's bytes chosen by us: CP932 without the
// UTF-8 flag, as Japanese archivers of their day wrote them, or UTF-8 with it.
constexpr const char* kZipScript = R"(
import os, sys, time, zipfile
folder, archive, charset = sys.argv[1], sys.argv[2], sys.argv[3]
class Cp932Info(zipfile.ZipInfo):
    def _encodeFilenameFlags(self):
        return self.filename.encode('cp932'), self.flag_bits
with zipfile.ZipFile(archive, 'w') as z:
    for name in sys.argv[4:]:
        path = os.path.join(folder, name)
        info_type = Cp932Info if charset == 'cp932' else zipfile.ZipInfo
        info = info_type(name, time.localtime(os.stat(path).st_mtime)[:6])
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(path, 'rb') as f:
            z.writestr(info, f.read())
)";

// A failed assertion returns from this function only: the caller goes on, with the failure already
// recorded for the test.
void Run(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd) {
  const RunResult run = RunProgram(program, args, {.cwd = cwd, .timeout_seconds = 120});
  ASSERT_EQ(run.status, 0) << program << ": " << run.out << run.err;
}

void Jlha(const std::string& options, const fs::path& folder, const fs::path& archive) {
  std::vector<std::string> args{"a" + options, archive.string()};
  for (const std::string& file : PictureFolderFiles()) args.push_back(file);
  Run("/usr/bin/jlha", args, folder);
  // jlha answers a bad option by writing an archive under the option's name: make sure.
  ASSERT_TRUE(fs::exists(archive)) << archive;
}

// The filter letter goes between c and f, "z" giving "-czf" and an empty one "-cf"; f stays last
// because the archive's path is the next argument.
void Tar(const std::string& filter, const fs::path& folder, const fs::path& archive) {
  std::vector<std::string> args{"--format=pax", "-c" + filter + "f", archive.string()};
  for (const std::string& file : PictureFolderFiles()) args.push_back(file);
  Run("/bin/tar", args, folder);
}

// With -c Python takes the script from the next argument, so the folder is sys.argv[1] and the
// file names start at sys.argv[4].
void Zip(const std::string& charset, const fs::path& folder, const fs::path& archive) {
  std::vector<std::string> args{"-c", kZipScript, folder.string(), archive.string(), charset};
  for (const std::string& file : PictureFolderFiles()) args.push_back(file);
  Run("/usr/bin/python3", args, folder);
}

void SevenZip(const fs::path& folder, const fs::path& archive) {
  std::vector<std::string> args{"a", "-bd", "-y", archive.string()};
  for (const std::string& file : PictureFolderFiles()) args.push_back(file);
  Run("/usr/bin/7z", args, folder);
}

void Cab(const fs::path& folder, const fs::path& archive) {
  std::vector<std::string> args{"-c", "-z", archive.string()};
  for (const std::string& file : PictureFolderFiles()) args.push_back(file);
  Run("/usr/bin/gcab", args, folder);
}

// Lowest byte first: 1234h in two bytes becomes 34h 12h, and bits above the asked width are
// dropped.
void PutLe(std::string& out, unsigned long long value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// CRC-16 as LHA has it (polynomial 8005h, reflected, starting at 0).
unsigned Crc16(std::string_view data) {
  unsigned crc = 0;
  for (const char c : data) {
    // Without the cast a negative char would be sign-extended and upset the high bits of the sum.
    crc ^= static_cast<unsigned char>(c);
    // A001h is 8005h with its bits reversed, to match the shift to the right; the single byte 01h
    // gives C0C1h.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

// The DOS time stamp of kPictureTime in local time, as a level-0 header keeps it.
unsigned long DosStamp() {
  const std::time_t t = kPictureTime;
  std::tm local{};
  localtime_r(&t, &local);
  // tm_year counts from 1900 and DOS from 1980, so 2009 is 109 - 80 = 29; seconds are halved to
  // fit five bits.
  const unsigned long date = (local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday;
  const unsigned long time = local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2;
  return date << 16 | time;
}

}  // namespace

// These names must match the targets in WritePictureFolder, or an archiver is sent after a file
// that is not there.
const std::vector<std::string>& PictureFolderFiles() {
  static const std::vector<std::string> files{"aurora.pi", "aurora.doc", "\xE6\xA1\x9C.pi", "sub/valley.pi", "sub/valley.doc"};
  return files;
}

void WritePictureFolder(const fs::path& folder) {
  fs::create_directories(folder / "sub");
  const std::pair<std::string, std::string> copies[] = {
      {"aurora.pi", "aurora.pi"},         {"aurora.doc", "aurora.doc"}, {"sakura.pi", "\xE6\xA1\x9C.pi"},
      {"valley.pi", "sub/valley.pi"}, {"valley.doc", "sub/valley.doc"}};
  for (const auto& [sample, name] : copies) {
    fs::copy_file(Sample(sample), folder / name, fs::copy_options::overwrite_existing);
    const timespec times[2] = {{kPictureTime, 0}, {kPictureTime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (folder / name).c_str(), times, 0), 0);
  }
  // The subfolder's time is set last, since creating files in it changes that time.
  const timespec times[2] = {{kPictureTime, 0}, {kPictureTime, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (folder / "sub").c_str(), times, 0), 0);
}

void MakeArchive(ArchiveTool tool, const fs::path& folder, const fs::path& archive) {
  // For jlha, z stores without packing, o picks the method and y the header level: "o5y1" is -lh5-
  // at level 1.
  switch (tool) {
    case ArchiveTool::kJlhaStored0: return Jlha("zy0", folder, archive);
    case ArchiveTool::kJlhaLh5Level1: return Jlha("o5y1", folder, archive);
    case ArchiveTool::kJlhaLh6Level2: return Jlha("o6y2", folder, archive);
    case ArchiveTool::kJlhaLh7Level2: return Jlha("o7y2", folder, archive);
    case ArchiveTool::kZipCp932: return Zip("cp932", folder, archive);
    case ArchiveTool::kZipUtf8: return Zip("utf8", folder, archive);
    case ArchiveTool::kTar: return Tar("", folder, archive);
    case ArchiveTool::kTarGz: return Tar("z", folder, archive);
    case ArchiveTool::kTarXz: return Tar("J", folder, archive);
    case ArchiveTool::k7z: return SevenZip(folder, archive);
    case ArchiveTool::kCab: return Cab(folder, archive);
  }
}

std::string LzhArchive(const std::vector<LzhEntry>& entries) {
  constexpr unsigned kFileAttribute = 0x20;
  std::string out;
  for (const LzhEntry& entry : entries) {
    // The header is built without its first two bytes, size and checksum, because both are worked
    // out from the rest.
    std::string header = entry.method.substr(0, 5);
    PutLe(header, entry.data.size(), 4);
    PutLe(header, entry.original_size < 0 ? entry.data.size() : static_cast<unsigned long long>(entry.original_size), 4);
    PutLe(header, DosStamp(), 4);
    header.push_back(static_cast<char>(kFileAttribute));
    header.push_back(0);  // header level 0
    // The fixed fields take 22 bytes, so a name of up to 233 bytes keeps the header's size within
    // its one byte.
    header.push_back(static_cast<char>(entry.name.size()));
    header += entry.name;
    // The CRC covers the data as given, even when the method named is a packing one.
    PutLe(header, Crc16(entry.data), 2);
    unsigned sum = 0;
    for (const char c : header) sum += static_cast<unsigned char>(c);
    out.push_back(static_cast<char>(header.size()));
    // Adding 1 before the cut to eight bits makes the bad checksum differ from the right one in
    // every case, 255 becoming 0.
    out.push_back(static_cast<char>((sum + (entry.bad_checksum ? 1 : 0)) & 0xFF));
    out += header;
    out += entry.data;
  }
  // A header size of zero ends the archive, so no entries at all give a single zero byte.
  out.push_back(0);
  return out;
}

}  // namespace orv::test
