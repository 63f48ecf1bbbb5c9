#pragma once
// The host's file system as the DOS services see it: its folders and files, and each archive
// file in it read as a read-only folder at its own path ("cg.lzh/sub/a.pi"). A path goes into
// an archive only where the host says that a part of it is no folder (ENOTDIR), or where a
// folder is asked for and the file is an archive; other paths cost what they cost before.
// Archives inside archives are files.
#include <sys/stat.h>

#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/archive.h"
#include "platform/dos_names.h"
#include "platform/host_report.h"

namespace orv::platform {

class HostFiles {
 public:
  void SetReport(HostReport* report) { report_ = report; }

  // stat(2), with an archive's folders and files as read-only entries of theirs.
  bool Stat(const std::string& path, struct stat& st);
  // As an entry (a dangling link included), or as an entry of an archive.
  bool Exists(const std::string& path);
  // A folder after links, an archive, or a folder in an archive.
  bool IsFolder(const std::string& path);
  // Whether the path lies below an archive file: nothing there can be written.
  bool InArchive(const std::string& path);

  // For a folder in an archive (its top included): the archive file's own status, which tells
  // whether names read earlier still hold.
  bool ArchiveFolderStatus(const std::string& path, struct stat& archive_st);
  FolderNames ArchiveFolderNames(const std::string& path);
  // An archive's file for reading; a reason the DOS error alone cannot give goes to the report.
  ArchiveOpen OpenInArchive(const std::string& path);

 private:
  struct Place {
    Archive* archive = nullptr;
    std::string archive_path;
    std::string inner;
  };
  struct Known {
    std::string path;
    struct stat st;
    std::unique_ptr<Archive> archive;  // null: the file is no archive
  };
  // A shell-expanded list of archives is looked at once to tell folders from files and again
  // when each is searched: enough of them stay listed in between.
  static constexpr std::size_t kKnownFiles = 32;

  std::optional<Place> Locate(const std::string& path);
  void BoundKept(const Archive* in_use);
  Archive* ArchiveAt(const std::string& path, const struct stat& st);

  HostReport* report_ = nullptr;
  Utf8Locale utf8_;                   // outlives the archives below
  std::list<Known> known_;            // the files looked at last, the latest first
  std::set<std::string> listed_;      // archives whose lines were written: each once a run
};

}  // namespace orv::platform
