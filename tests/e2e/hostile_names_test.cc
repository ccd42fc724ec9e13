// Names an attacker chooses, through every place the program shows a name
// or an echoed value: the report's header, each refusal of the command
// line and the environment, and the input/output diagnostic, into files
// and on a pseudo-terminal. Each is shown in its visible form, byte for
// byte as expected, and no raw control byte comes out.
#include "testing/hostile_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/model.h"
#include "testing/program_runner.h"

namespace duotext {
namespace {

constexpr char kStamp[] = "03/07/91 09:05:03";

class HostileNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDirectory();
    WriteFileWithStamp(dir_ + "/plain.txt", "same\n");
  }
  void TearDown() override {
    EXPECT_EQ(0, system(("rm -rf '" + dir_ + "'").c_str()));
  }

  std::string dir_;
};

// One use of a name: the words and environment of a run, and what it
// writes on standard output (masked) and standard error. "copied": the
// standard error line is the copy of the diagnostic that a report into a
// file gets, which a terminal does not need.
struct Use {
  const char* what;
  std::vector<std::string> words;
  std::vector<std::string> environment;
  std::string out;
  std::string err;
  bool copied = false;
};

std::vector<Use> UsesOf(const HostileName& n) {
  const std::string label = "<dir>/" + n.shown;
  std::vector<Use> uses = {
      {"header",
       {n.name, n.name},
       {},
       ModelHeader("<stamp>", ModelFileLabel(label, kStamp),
                   ModelFileLabel(label, kStamp), 6) +
           " No Differences.\n",
       ""},
      {"a missing file",
       {n.name + ".missing"},
       {},
       "",
       "Parameters: File not known, parameter: " + n.shown + ".missing\n"},
      {"a directory",
       {"plain.txt", n.name + ".d"},
       {},
       "",
       "Parameters: Is a directory, parameter: " + n.shown + ".d\n"},
      {"the heap size",
       {"plain.txt", "plain.txt"},
       {"DUOTEXT_HEAP=" + n.name},
       "",
       "Parameters: Illegal heap size: DUOTEXT_HEAP=" + n.shown + "\n"},
      {"one stream twice",
       {n.name + ".fifo", n.name + ".fifo"},
       {},
       "",
       "Parameters: One stream cannot be both files: " + n.shown + ".fifo\n"},
      {"a failed read",
       {"plain.txt", n.name + ".mem"},
       {},
       " I/O error 5: Input/output error: " + n.shown + ".mem\n",
       " I/O error 5: Input/output error: " + n.shown + ".mem\n",
       true},
  };
  // The name as an option, and as the value of one.
  const struct {
    const char* what;
    const char* typed;
    const char* message;
  } kOptionUses[] = {
      {"a number", "/L:", "Illegal numeric option: /LINES:"},
      {"a switch", "/M:", "Illegal ON/OFF option: /MARK:"},
      {"an option", "/", " Option not found:  /"},
  };
  for (const auto& o : kOptionUses) {
    uses.push_back({o.what,
                    {"plain.txt", o.typed + n.name},
                    {},
                    "",
                    std::string("Parameters: ") + o.message + n.shown + "\n"});
  }
  return uses;
}

TEST_F(HostileNamesTest, ShownVisiblyEverywhere) {
  for (const HostileName& n : HostileNames()) {
    const std::string path = dir_ + "/" + n.name;
    WriteFileWithStamp(path, "same\n");
    ASSERT_EQ(0, mkdir((path + ".d").c_str(), 0755)) << n.what;
    ASSERT_EQ(0, mkfifo((path + ".fifo").c_str(), 0644)) << n.what;
    ASSERT_EQ(0, symlink("/proc/self/mem", (path + ".mem").c_str())) << n.what;
    // Held open, so that the program's opens of the FIFO do not wait.
    int fifo = open((path + ".fifo").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_LE(0, fifo);
    for (const Use& use : UsesOf(n)) {
      for (bool onTerminal : {false, true}) {
        std::string what = std::string(n.what) + ", " + use.what +
                           (onTerminal ? ", on a terminal" : ", into files");
        ProgramCall call;
        call.directory = dir_;
        call.words = use.words;
        call.environment = use.environment;
        call.environment.push_back("NO_COLOR=1");
        ProgramRun run =
            onTerminal ? RunOnTerminal(call, true) : RunBuiltProgram(call);
        std::string shown = run.out + run.err;
        EXPECT_EQ(std::string::npos, RawControlAt(shown))
            << what << ": " << Escaped(shown);
        if (onTerminal) {
          // Standard output and standard error are the one terminal.
          EXPECT_EQ(use.out + (use.copied ? "" : use.err),
                    MaskReport(run.out, dir_))
              << what;
        } else {
          EXPECT_EQ(use.out, MaskReport(run.out, dir_)) << what;
          EXPECT_EQ(use.err, run.err) << what;
        }
      }
    }
    close(fifo);
  }
}

}  // namespace
}  // namespace duotext
