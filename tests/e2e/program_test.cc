// Whole-program cases that a case folder cannot hold: the help, where the
// report goes, and inputs in other folders.
#include <sys/stat.h>

#include <string>

#include "gtest/gtest.h"
#include "tests/harness/program_runner.h"

namespace duotext {
namespace {

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDirectory();
    ASSERT_EQ(0, mkdir((dir_ + "/sub").c_str(), 0755));
    WriteFileWithStamp(dir_ + "/a.txt", "p\nq\n");
    WriteFileWithStamp(dir_ + "/sub/b.txt", "p\nr\n");
  }
  void TearDown() override {
    EXPECT_EQ(0, system(("rm -rf '" + dir_ + "'").c_str()));
  }

  ProgramRun Run(std::vector<std::string> words) {
    ProgramCall call;
    call.directory = dir_;
    call.words = std::move(words);
    return RunBuiltProgram(call);
  }

  std::string dir_;
};

TEST_F(ProgramTest, HelpWritesNothingOnStandardOutput) {
  // Without a terminal the help is plain text on standard error.
  for (const std::vector<std::string>& words : {std::vector<std::string>{},
                                                {"?"},
                                                {"?", "/nonsense", "x"},
                                                {"--help"}}) {
    ProgramRun run = Run(words);
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_NE(std::string::npos, run.err.find("duotext")) << run.err;
  }
}

TEST_F(ProgramTest, InstalledTreeFindsItsHelpWhereverItIs) {
  // bin/duotext and share/duotext/duotext.HLP, moved away from where the
  // build would install them.
  std::string tree = dir_ + "/moved";
  std::string copy = "mkdir -p '" + tree + "/bin' '" + tree +
                     "/share/duotext' && cp '" DUOTEXT_BINARY "' '" + tree +
                     "/bin/' && cp '" DUOTEXT_BINARY ".HLP' '" + tree +
                     "/share/duotext/duotext.HLP'";
  ASSERT_EQ(0, system(copy.c_str()));
  ProgramCall call;
  call.program = tree + "/bin/duotext";
  ProgramRun run = RunBuiltProgram(call);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(std::string::npos, run.err.find("No help available")) << run.err;
  EXPECT_NE(std::string::npos, run.err.find("/LINES")) << run.err;
}

TEST_F(ProgramTest, VersionOnStandardOutput) {
  ProgramRun run = Run({"--version"});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("duotext " DUOTEXT_VERSION "\n", run.out);
  EXPECT_EQ("", run.err);
}

TEST_F(ProgramTest, NamesInOtherFolders) {
  const char kBlock[] =
      "           ********************************************\n"
      " mismatch:    filea, Line 2 (before eof)   not equal to   \n"
      " fileb, Line 2 (before eof):\n"
      "\n"
      "   a    2  q\n"
      " *** eof ***\n"
      "\n"
      "   b    2  r\n"
      " *** eof ***\n"
      "\n";
  // A relative name with a folder, an absolute one, and one with "." and
  // ".." that the header folds away.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"a.txt", "sub/b.txt"},
        {dir_ + "/a.txt", dir_ + "/sub/b.txt"},
        {"./sub/../a.txt", "sub/./b.txt", "/L:2"}}) {
    ProgramRun run = Run(words);
    EXPECT_EQ(0, run.status) << run.err;
    std::string out = MaskReport(run.out, dir_);
    EXPECT_NE(std::string::npos,
              out.find("  Filea =  <dir>/a.txt   (03/07/91 09:05:03)\n"))
        << out;
    EXPECT_NE(std::string::npos,
              out.find("  Fileb =  <dir>/sub/b.txt   (03/07/91 09:05:03)\n"))
        << out;
    EXPECT_NE(std::string::npos, out.find(kBlock)) << out;
  }
}

TEST_F(ProgramTest, ReportToFullDeviceFailsWithItsErrorNumber) {
  ProgramCall call;
  call.directory = dir_;
  call.words = {"a.txt", "sub/b.txt"};
  call.stdoutPath = "/dev/full";
  ProgramRun run = RunBuiltProgram(call);
  EXPECT_EQ(28, run.status);  // ENOSPC
  EXPECT_EQ(" I/O error 28: No space left on device: (standard output)\n",
            run.err);
}

TEST_F(ProgramTest, UnreadableInputsAreRefused) {
  const struct {
    std::vector<std::string> words;
    const char* err;
  } kCases[] = {
      {{"sub", "a.txt"}, "Parameters: File not known, parameter: sub\n"},
      {{"a.txt", "sub/"}, "Parameters: File not known, parameter: sub/\n"},
      {{"a.txt", "sub/nosuch.txt"},
       "Parameters: File not known, parameter: sub\n"},
  };
  for (const auto& c : kCases) {
    ProgramRun run = Run(c.words);
    EXPECT_EQ(2, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(c.err, MaskReport(run.err, dir_));
  }
}

}  // namespace
}  // namespace duotext
