/*
 * Makes file-system nodes that are not regular files. Creating a device usually needs privileges,
 * so that function returns its failure for the caller to handle, while the others fail the test.
 */
#include "support/nodes.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

namespace orv::test {

bool MakeNullDevice(const std::filesystem::path& path) {
  constexpr unsigned kMemoryMajor = 1, kNullMinor = 3;
  return mknod(path.c_str(), S_IFCHR | 0666, makedev(kMemoryMajor, kNullMinor)) == 0;
}

void MakeFifo(const std::filesystem::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0666), 0) << path; }

void MakeSocketNode(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, to leave room for the closing zero that strcpy also writes.
  ASSERT_LT(path.string().size(), sizeof address.sun_path) << path;
  std::strcpy(address.sun_path, path.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
  // The node made by bind stays in the folder after the socket is closed.
  close(fd);
}

}  // namespace orv::test
