/*
 * Checks GitBlobName against fixed names, with files held in memory, at sizes around the hash's
 * block edges and, with 100000 bytes, beyond one read of 65536.
 */
#include "trees/binary_patch.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

namespace duotext {
namespace {

int FileOf(const std::string& bytes) {
  int fd = memfd_create("blob", MFD_CLOEXEC);
  // The write leaves the descriptor at the end of the bytes; GitBlobName still reads them all,
  // because it reads by offset from 0.
  EXPECT_EQ(static_cast<ssize_t>(bytes.size()),
            write(fd, bytes.data(), bytes.size()));
  return fd;
}

// The names git itself gives these bytes (git hash-object).
TEST(BinaryPatchTest, BlobNamesAreGits) {
  const struct {
    std::string bytes;
    const char* name;
  } cases[] = {
      {"", "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391"},
      {"hello\n", "ce013625030ba8dba906f756967f9e9ca394464a"},
      // The padding's edge at 55 and 56 bytes, one block, and many.
      {std::string(55, 'x'), "e329c5109ce10a7367561757d2f5a053c528f11e"},
      {std::string(56, 'x'), "355e203863c368f0404d7fc7ae4761122c117dd2"},
      {std::string(64, 'x'), "2036367ceafc6ad317a509db8f6b9c2773f731e0"},
      {std::string(100000, 'x'), "56e0448612acbb706b96b7e8e46a210f15386a38"},
  };
  for (const auto& c : cases) {
    int fd = FileOf(c.bytes);
    // Shows the size on a failure, as the bytes may be 100000 long.
    EXPECT_EQ(c.name, GitBlobName(fd, "blob")) << c.bytes.size();
    close(fd);
  }
  EXPECT_EQ(std::string(40, '0'), NoBlobName());
}

}  // namespace
}  // namespace duotext
