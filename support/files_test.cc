#include "support/files.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace duotext {
namespace {

// A fresh directory for one test, removed with its files afterwards.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/duotext_files_XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  std::string File(const std::string& name, mode_t mode = 0644) const {
    std::string full = path_ + "/" + name;
    std::ofstream(full) << "text\n";
    chmod(full.c_str(), mode);
    return full;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(FileExistsTest, EntriesAndReadableFiles) {
  TempDir dir;
  std::string plain = dir.File("plain.txt");
  std::string readOnly = dir.File("read-only.txt", 0444);
  std::string locked = dir.File("locked.txt", 0);
  std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
  std::string sub = dir.path() + "/sub";
  ASSERT_EQ(0, mkdir(sub.c_str(), 0755));
  std::string link = dir.path() + "/link";
  ASSERT_EQ(0, symlink(plain.c_str(), link.c_str()));
  std::string dangling = dir.path() + "/dangling";
  ASSERT_EQ(0, symlink("nosuch.txt", dangling.c_str()));
  // The superuser may read any file, so the locked file shows nothing
  // under it.
  bool asRoot = geteuid() == 0;

  static const struct {
    const char* what;
    std::string name;
    bool exists;
    bool readable;
  } kCases[] = {
      {"plain file", plain, true, true},
      {"read-only file", readOnly, true, true},
      // It exists; that it cannot be read shows when it is opened.
      {"unreadable file", locked, true, asRoot},
      {"link to a file", link, true, true},
      {"dangling link", dangling, false, false},
      {"directory", sub, false, false},
      {"directory with slash", sub + "/", false, false},
      {"file taken as a directory", plain + "/", false, false},
      {"missing file", dir.path() + "/nosuch.txt", false, false},
      {"empty name", "", false, false},
      {"embedded NUL", plain + std::string(1, '\0') + "x", false, false},
      // A FIFO without a writer must answer at once.
      {"fifo", fifo, true, true},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.exists, FileExists(c.name)) << c.what;
    EXPECT_EQ(c.readable, FileReadable(c.name)) << c.what;
  }
}

// A writer waiting for a FIFO's reader would be let go by an open, and what
// it wrote lost when the test closed the FIFO again before the program's
// own open: neither test may open a FIFO at all.
TEST(FileExistsTest, LeavesAFifoUnopened) {
  TempDir dir;
  std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_LE(0, watch);
  ASSERT_LE(0, inotify_add_watch(watch, fifo.c_str(), IN_OPEN));
  EXPECT_TRUE(FileExists(fifo));
  EXPECT_TRUE(FileReadable(fifo));
  char events[4096];
  EXPECT_EQ(-1, read(watch, events, sizeof events)) << "the FIFO was opened";
  EXPECT_EQ(EAGAIN, errno);
  close(watch);
}

TEST(FileExistsTest, LongNamesAreTestedWhole) {
  TempDir dir;
  std::string longName = dir.File(std::string(200, 'n') + ".txt");
  ASSERT_GT(longName.size(), 79u);
  EXPECT_TRUE(FileExists(longName));
  EXPECT_TRUE(FileReadable(longName));
  // The first 79 characters of a missing name naming a file do not make
  // the longer name exist.
  std::string prefix = dir.path() + "/" + std::string(79, 'p');
  dir.File(std::string(79, 'p'));
  EXPECT_TRUE(FileExists(prefix));
  EXPECT_FALSE(FileExists(prefix + "-missing"));
  EXPECT_FALSE(FileReadable(prefix + "-missing"));
}

// Replaces the process environment with "strings" for the life of the
// object.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(std::vector<std::string> strings)
      : strings_(std::move(strings)), saved_(environ) {
    for (std::string& s : strings_) {
      pointers_.push_back(s.data());
    }
    pointers_.push_back(nullptr);
    environ = pointers_.data();
  }
  ~ScopedEnvironment() { environ = saved_; }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
  char** saved_;
};

TEST(EnvironmentTest, StringsAndValues) {
  // Values of any length are read whole.
  std::string longValue(300, 'v');
  ScopedEnvironment env({"PATHX=/early", "PATH=/bin:/usr/bin", "windir=C:\\WIN",
                         "HELPDIRONLY", "HELPDIRECTORY=/usr/share/",
                         "HELPDIR_OLD=/x/", "HELPDIR=/right/dir/",
                         "LONG=" + longValue, "EQ=a=b", "EMPTY="});
  EXPECT_EQ(10, EnvironmentCount());
  EXPECT_EQ("PATHX=/early", EnvironmentString(1));
  EXPECT_EQ("EMPTY=", EnvironmentString(10));
  EXPECT_EQ("LONG=" + longValue, EnvironmentString(8));
  for (int n : {0, -1, 11, 32767}) {
    EXPECT_EQ("", EnvironmentString(n)) << n;
  }

  static const struct {
    const char* name;
    std::string value;
  } kCases[] = {
      // A variable whose name begins with the one asked for is another.
      {"PATH", "/bin:/usr/bin"},
      {"path", "/bin:/usr/bin"},
      {"PATHX", "/early"},
      {"HelpDir", "/right/dir/"},
      {"HELPDIRECTORY", "/usr/share/"},
      // The stored string is not upper-cased.
      {"windir", ""},
      {"WINDIR", ""},
      // A string without "=" is no variable.
      {"HELPDIRONLY", ""},
      {"LONG", longValue},
      {"EQ", "a=b"},
      {"EMPTY", ""},
      {"NOSUCH", ""},
      {"", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.value, GetEnvValue(c.name)) << c.name;
  }
}

TEST(EnvironmentTest, EmptyEnvironment) {
  ScopedEnvironment env({});
  EXPECT_EQ(0, EnvironmentCount());
  EXPECT_EQ("", EnvironmentString(1));
  EXPECT_EQ("", GetEnvValue("PATH"));
  EXPECT_EQ("", GetEnvValue(""));

  char** saved = environ;
  environ = nullptr;
  EXPECT_EQ(0, EnvironmentCount());
  EXPECT_EQ("", GetEnvValue("PATH"));
  environ = saved;
}

TEST(EnvironmentTest, ReadAfreshAtEveryCall) {
  ScopedEnvironment env({"A=1"});
  EXPECT_EQ("1", GetEnvValue("A"));
  setenv("A", "2", 1);
  EXPECT_EQ("2", GetEnvValue("A"));
}

TEST(ProgramPathTest, NamesThisTestProgram) {
  std::string path = ProgramPath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ('/', path[0]);
  EXPECT_EQ("/support_tests", path.substr(path.rfind('/')));
}

}  // namespace
}  // namespace duotext
