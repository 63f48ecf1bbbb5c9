#pragma once
// libarchive, loaded when a run first looks into a file that may be an archive (one that does not
// start as a Pi picture): a run that reads no archive loads neither it nor what it brings
// (libxml2, ICU, the compressors), whose loading was most of a headless run's start-up. The calls
// keep libarchive's own names and types, checked against its headers here.
#include <archive.h>
#include <archive_entry.h>

namespace orv::platform {

#define ORV_ARCHIVE_CALLS(X)                                                                            \
  X(archive_entry_filetype) X(archive_entry_hardlink) X(archive_entry_is_encrypted) X(archive_entry_mtime) \
  X(archive_entry_mtime_nsec) X(archive_entry_pathname) X(archive_entry_pathname_utf8) X(archive_entry_size) \
  X(archive_entry_size_is_set) X(archive_error_string) X(archive_filter_code) X(archive_format)          \
  X(archive_read_data) X(archive_read_free) X(archive_read_new) X(archive_read_next_header)              \
  X(archive_read_open_fd) X(archive_read_set_format_option) X(archive_read_support_filter_bzip2)        \
  X(archive_read_support_filter_gzip) X(archive_read_support_filter_xz) X(archive_read_support_format_7zip) \
  X(archive_read_support_format_cab) X(archive_read_support_format_lha) X(archive_read_support_format_tar) \
  X(archive_read_support_format_zip)

struct ArchiveLibrary {
  // The library, loaded at the first call and kept for the rest of the run; nullptr when it
  // cannot be loaded (then no file is an archive).
  static const ArchiveLibrary* Get();

#define ORV_ARCHIVE_MEMBER(name) decltype(&::name) name = nullptr;
  ORV_ARCHIVE_CALLS(ORV_ARCHIVE_MEMBER)
#undef ORV_ARCHIVE_MEMBER
};

}  // namespace orv::platform
