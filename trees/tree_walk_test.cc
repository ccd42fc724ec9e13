/*
 * Runs the walk over real folders made under a temporary one and compares its steps, written as
 * short strings, with the expected list. The fixture makes the two tops, "a" and "b"; a test fills
 * them with Make, opens the walk with Start and collects everything with Steps. Entries must exist
 * before Start to be listed at the top, since the constructor reads the top folders.
 */
#include "trees/tree_walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace duotext {
namespace {

class TreeWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array, not a pointer
    // to a literal.
    char name[] = "/tmp/duotext-walk-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(name));
    dir_ = name;
    ASSERT_EQ(0, mkdir((dir_ + "/a").c_str(), 0755));
    ASSERT_EQ(0, mkdir((dir_ + "/b").c_str(), 0755));
  }
  void TearDown() override {
    EXPECT_EQ(0, system(("rm -rf '" + dir_ + "'").c_str()));
  }
  void Make(const std::string& path, bool folder = false) {
    const std::string full = dir_ + "/" + path;
    if (folder) {
      ASSERT_EQ(0, mkdir(full.c_str(), 0755)) << path;
    } else {
      int fd = open(full.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_LE(0, fd) << path;
      close(fd);
    }
  }
  // The fixture keeps the walk, so the returned pointer holds until the next Start or the end of
  // the test.
  TreeWalk* Start(WalkOptions options = {}) {
    walk_ = std::make_unique<TreeWalk>(
        open((dir_ + "/a").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC),
        open((dir_ + "/b").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC),
        options);
    return walk_.get();
  }
  // Each step as "type path".
  std::vector<std::string> Steps(TreeWalk* walk) {
    std::vector<std::string> steps;
    TreeItem item;
    while (walk->Next(&item)) {
      // Indexed by the value of TreeItem::Type, so the order must match that enum.
      static const char* const kTypes[] = {"pair",  "only", "not",
                                           "links", "seen", "error"};
      std::string step = kTypes[static_cast<int>(item.type)];
      step += " " + item.path;
      if (item.type == TreeItem::Type::kOnlyIn) {
        step += std::string(":") + item.side + " " + item.name;
      }
      steps.push_back(step);
      // Link descriptors pass to the caller with each item.
      for (int fd : {item.fdA, item.fdB}) {
        if (fd >= 0) {
          close(fd);
        }
      }
    }
    return steps;
  }

  std::string dir_;
  std::unique_ptr<TreeWalk> walk_;
};

// The folder "a" sorts before "a-b", so "a/z" comes before "a-b", although sorting whole paths
// would swap them: '-' is 0x2d and '/' is 0x2f. "B" leads because capitals precede small letters,
// and the name starting with 0xc3 comes last.
TEST_F(TreeWalkTest, PairsInTheByteOrderOfTheNamesAtTheirPlace) {
  for (const char* top : {"a", "b"}) {
    Make(std::string(top) + "/B");
    Make(std::string(top) + "/a", true);
    Make(std::string(top) + "/a/z");
    Make(std::string(top) + "/a-b");
    Make(std::string(top) + "/\xc3\xa9");
  }
  Make("a/only-a");
  Make("b/a/only-b");
  EXPECT_EQ(
      (std::vector<std::string>{"pair B", "only a:b only-b", "pair a/z",
                                "pair a-b", "only :a only-a", "pair \xc3\xa9"}),
      Steps(Start()));
}

TEST_F(TreeWalkTest, ATreeThatChangesWhileItIsWalkedGivesErrorsNotACrash) {
  for (const char* top : {"a", "b"}) {
    Make(std::string(top) + "/early");
    Make(std::string(top) + "/sub", true);
    Make(std::string(top) + "/sub/x");
    Make(std::string(top) + "/zz", true);
  }
  // Both tops are listed by this call, so the removals below hit entries the walk already holds.
  TreeWalk* walk = Start();
  // Listed already; gone, or another kind, before the walk reaches them.
  ASSERT_EQ(0, system(("rm -rf '" + dir_ + "/a/sub' && rmdir '" + dir_ +
                       "/b/zz' && touch '" + dir_ + "/b/zz'")
                          .c_str()));
  // "sub" is gone from the first tree, so its open fails and the second is not tried: one error,
  // and no "sub/x". "zz" opens in the first tree, but in the second it is now a file, which
  // O_DIRECTORY refuses.
  EXPECT_EQ((std::vector<std::string>{"pair early", "error sub", "error zz"}),
            Steps(walk));
}

}  // namespace
}  // namespace duotext
