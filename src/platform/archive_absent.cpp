// The web page's build has no libarchive: there every file is a file and no archive a folder.
#include "platform/archive.h"

namespace orv::platform {

struct Archive::Reader {};

Utf8Locale::~Utf8Locale() = default;
locale_t Utf8Locale::Get() { return locale_; }

Archive::Archive(std::string host_path, std::string shown, Utf8Locale& utf8)
    : host_path_(std::move(host_path)), shown_(std::move(shown)), utf8_(utf8) {}
Archive::~Archive() = default;

std::unique_ptr<Archive> Archive::Open(const std::string&, const std::string&, const Report&, Utf8Locale&) { return nullptr; }
std::optional<ArchiveNode> Archive::Node(std::string_view) const { return std::nullopt; }
std::vector<std::string> Archive::Names(std::string_view) const { return {}; }
ArchiveOpen Archive::OpenFile(std::string_view) { return {}; }
void Archive::DropKept() {}

}  // namespace orv::platform
