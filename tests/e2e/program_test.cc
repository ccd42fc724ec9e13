// Whole-program cases that a case folder cannot hold: the help, where the
// report goes, and inputs in other folders.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "gtest/gtest.h"
#include "testing/program_runner.h"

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
                                                {"?", "--help"}}) {
    ProgramRun run = Run(words);
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_NE(std::string::npos, run.err.find("duotext")) << run.err;
  }
}

TEST_F(ProgramTest, HelpByNameFollowsStandardOutput) {
  // The same plain help, on standard output instead, into a file and
  // into a pipe.
  std::string plain = Run({}).err;
  ASSERT_NE(std::string::npos, plain.find("/LINES")) << plain;
  ProgramRun toFile = Run({"--help", "/nonsense"});
  EXPECT_EQ(0, toFile.status);
  EXPECT_EQ(plain, toFile.out);
  EXPECT_EQ("", toFile.err);

  ProgramCall call;
  call.program = "/bin/sh";
  call.words = {
      "-c", "{ '" DUOTEXT_BINARY "' --help; echo \"status $?\" >&2; } | cat"};
  ProgramRun piped = RunBuiltProgram(call);
  EXPECT_EQ(plain, piped.out);
  EXPECT_EQ("status 0\n", piped.err);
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

TEST_F(ProgramTest, NamesInOtherFoldersAndOptionsAfterThem) {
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
  // ".." that the header folds away; then options glued after such names,
  // cut off at the rightmost "/" that leaves a file before them, and what
  // they show.
  const struct {
    std::vector<std::string> words;
    const char* shown;
  } kCases[] = {
      {{"a.txt", "sub/b.txt"}, " Match criterion = 6 lines.\n"},
      {{dir_ + "/a.txt", dir_ + "/sub/b.txt"}, " Match criterion = 6 lines.\n"},
      {{"./sub/../a.txt", "sub/./b.txt", "/L:2"},
       " Match criterion = 2 lines.\n"},
      {{"a.txt", "sub/b.txt/L:1"}, " Match criterion = 1 lines.\n"},
      {{"./a.txt/X", "./sub/b.txt/L:2"}, " Heap storage used: "},
      {{dir_ + "/a.txt/T/L:3", "sub/./b.txt"}, " Match criterion = 3 lines.\n"},
  };
  for (const auto& c : kCases) {
    ProgramRun run = Run(c.words);
    EXPECT_EQ(0, run.status) << run.err;
    std::string out = MaskReport(run.out, dir_);
    EXPECT_NE(std::string::npos, out.find(c.shown)) << out;
    EXPECT_NE(std::string::npos,
              out.find("  Filea =  <dir>/a.txt   (03/07/91 09:05:03)\n"))
        << out;
    EXPECT_NE(std::string::npos,
              out.find("  Fileb =  <dir>/sub/b.txt   (03/07/91 09:05:03)\n"))
        << out;
    EXPECT_NE(std::string::npos, out.find(kBlock)) << out;
  }
}

TEST_F(ProgramTest, ExitStatusOfFailures) {
  // With /STATUS or /QUIET every failure gives 2, so that 1 can only mean
  // that the files differ; without them a failure gives its error number.
  const struct {
    std::vector<std::string> words;
    const char* stdinPath;
    const char* stdoutPath;
    int status;
    const char* err;
  } kCases[] = {
      {{"a.txt", "sub/b.txt"},
       "/dev/null",
       "/dev/full",
       28,  // ENOSPC
       " I/O error 28: No space left on device: (standard output)\n"},
      {{"a.txt", "sub/b.txt", "/S"},
       "/dev/null",
       "/dev/full",
       2,
       " I/O error 28: No space left on device: (standard output)\n"},
      // Nothing is written, so nothing fails.
      {{"a.txt", "sub/b.txt", "/Q"}, "/dev/null", "/dev/full", 1, ""},
      // Without a report the diagnostic goes to standard error.
      {{"a.txt", "-", "/Q"},
       "/",
       "",
       2,
       " I/O error 21: Is a directory: (standard input)\n"},
  };
  for (const auto& c : kCases) {
    ProgramCall call;
    call.directory = dir_;
    call.words = c.words;
    call.stdinPath = c.stdinPath;
    call.stdoutPath = c.stdoutPath;
    ProgramRun run = RunBuiltProgram(call);
    EXPECT_EQ(c.status, run.status) << c.words.back();
    EXPECT_EQ("", run.out) << c.words.back();
    EXPECT_EQ(c.err, run.err) << c.words.back();
  }
}

TEST_F(ProgramTest, QuietAnswersAfterLongEqualStretches) {
  // Far more lines than one read buffer holds, equal up to where b differs.
  std::string lines;
  for (int i = 0; i < 200000; ++i) {
    lines += "line " + std::to_string(i) + "\n";
  }
  const struct {
    const char* what;
    std::string b;
    int status;
  } kCases[] = {
      {"equal", lines, 0},
      {"last line differs", lines.substr(0, lines.size() - 2) + "x\n", 1},
      {"b longer", lines + "more\n", 1},
      {"b shorter", lines.substr(0, lines.size() / 2), 1},
      {"first line differs", "x" + lines.substr(1), 1},
  };
  WriteFileWithStamp(dir_ + "/long-a.txt", lines);
  for (const auto& c : kCases) {
    WriteFileWithStamp(dir_ + "/long-b.txt", c.b);
    ProgramRun run = Run({"long-a.txt", "long-b.txt", "/QUIET"});
    EXPECT_EQ(c.status, run.status) << c.what;
    EXPECT_EQ("", run.out) << c.what;
    EXPECT_EQ("", run.err) << c.what;
  }
}

// No word is cut, however long: the options after 255 characters of them
// count, and their values too.
TEST_F(ProgramTest, LongCommandLinesAreHonoured) {
  auto repeated = [](std::string_view text, size_t times) {
    std::string whole;
    while (times-- > 0) {
      whole += text;
    }
    return whole;
  };
  // The word of $(printf '/MARK:OFF%.0s' {1..27})/M/M/M/M/M/M.
  const std::string word255 = repeated("/MARK:OFF", 27) + repeated("/M", 6);
  ASSERT_EQ(255u, word255.size());
  const std::string long300 = repeated("/TRAILING", 40);

  // The files differ: /QUIET says so by its status alone.
  ProgramRun quiet = Run({"a.txt", "sub/b.txt", word255, "/QUIET"});
  EXPECT_EQ(1, quiet.status);
  EXPECT_EQ("", quiet.out);
  EXPECT_EQ("", quiet.err);

  const struct {
    std::vector<std::string> words;
    const char* shown;
  } kCases[] = {
      {{"a.txt", "sub/b.txt", word255, "/LINES:25"},
       " Match criterion = 25 lines.\n"},
      {{"a.txt", "sub/b.txt", long300 + "/X"}, " Heap storage used: "},
      {{"a.txt",
        "sub/b.txt/" + long300.substr(1) + "/L:" + std::string(300, '0') + "3"},
       " Match criterion = 3 lines.\n"},
  };
  for (const auto& c : kCases) {
    ProgramRun run = Run(c.words);
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find(c.shown)) << run.out;
  }
}

// The header names the file the kernel read: symbolic links and ".."
// followed as the kernel follows them.
TEST_F(ProgramTest, HeaderNamesTheFileThatWasRead) {
  const std::string script =
      "cd '" + dir_ +
      "' && mkdir -p x/y w && echo OTHER > x/a.txt && "
      "printf 'a\\nb\\n' > w/a.txt && ln -s \"$PWD/x/y\" w/lnk && "
      "ln -s ../sub/b.txt w/link.txt";
  ASSERT_EQ(0, system(script.c_str()));
  const struct {
    std::vector<std::string> words;
    const char* labelA;
    const char* labelB;
  } kCases[] = {
      // lnk/.. is x, where the kernel finds a.txt: not w/a.txt.
      {{"lnk/../a.txt", "a.txt"}, "<dir>/x/a.txt", "<dir>/w/a.txt"},
      {{"link.txt", "./lnk/../../w/a.txt"}, "<dir>/sub/b.txt", "<dir>/w/a.txt"},
  };
  for (const auto& c : kCases) {
    ProgramCall call;
    call.directory = dir_ + "/w";
    call.words = c.words;
    ProgramRun run = RunBuiltProgram(call);
    std::string out = MaskReport(run.out, dir_);
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos,
              out.find(std::string("  Filea =  ") + c.labelA + "   ("))
        << out;
    EXPECT_NE(std::string::npos,
              out.find(std::string("  Fileb =  ") + c.labelB + "   ("))
        << out;
  }
}

// The diagnostic of a failed read stands after the report, and on
// standard error too when the report goes to a file, once only when both
// are the same file.
TEST_F(ProgramTest, DiagnosticReachesTheScreenWhenTheReportDoesNot) {
  const std::string kDiagnostic =
      " I/O error 5: Input/output error: /proc/self/mem\n";
  ProgramRun toFile = Run({"a.txt", "/proc/self/mem"});
  EXPECT_EQ(5, toFile.status);
  EXPECT_EQ(kDiagnostic, toFile.out);
  EXPECT_EQ(kDiagnostic, toFile.err);

  const std::string both = dir_ + "/both";
  int fd = open(both.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_LE(0, fd);
  ProgramCall call;
  call.directory = dir_;
  call.words = {"a.txt", "/proc/self/mem"};
  call.out = fd;
  call.err = fd;
  EXPECT_EQ(5, WaitProgram(StartProgram(call)).status);
  close(fd);
  std::ifstream in(both, std::ios::binary);
  std::string written((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kDiagnostic, written);

  // On a terminal the report shows it.
  call.out = call.err = -1;
  ProgramRun onTerminal = RunOnTerminal(call, false);
  EXPECT_EQ(5, onTerminal.status);
  EXPECT_EQ(kDiagnostic, onTerminal.out);
  EXPECT_EQ("", onTerminal.err);
}

TEST_F(ProgramTest, NamesThatAreNoFilesAreRefused) {
  const struct {
    std::vector<std::string> words;
    const char* err;
  } kCases[] = {
      {{"sub", "a.txt"}, "Parameters: Is a directory, parameter: sub\n"},
      {{"a.txt", "sub/"}, "Parameters: Is a directory, parameter: sub/\n"},
      {{"a.txt", "sub/M"}, "Parameters: Is a directory, parameter: sub\n"},
      // A missing name with a folder is refused by the word as typed.
      {{"a.txt", "sub/nosuch.txt"},
       "Parameters: File not known, parameter: sub/nosuch.txt\n"},
      {{"a.txt", dir_ + "/nosuch.txt"},
       "Parameters: File not known, parameter: <dir>/nosuch.txt\n"},
      {{"./nosuch.txt", "a.txt"},
       "Parameters: File not known, parameter: ./nosuch.txt\n"},
      {{"a.txt", "sub/b.txt/Z"},
       "Parameters: File not known, parameter: sub/b.txt/Z\n"},
      // A missing name with options glued on, and unknown options.
      {{"nosuch.txt/M", "a.txt"},
       "Parameters: File not known, parameter: nosuch.txt\n"},
      {{"a.txt", "sub/b.txt", "/M/Z"}, "Parameters:  Option not found:  /Z\n"},
      {{"a.txt", "sub/b.txt", "/lx"}, "Parameters:  Option not found:  /lx\n"},
  };
  for (const auto& c : kCases) {
    ProgramRun run = Run(c.words);
    EXPECT_EQ(2, run.status) << c.words.back();
    EXPECT_EQ("", run.out) << c.words.back();
    EXPECT_EQ(c.err, MaskReport(run.err, dir_)) << c.words.back();
  }
}

// A file that may not be read passes the command line and fails at its
// open, with the system's reason. The superuser may read every file, so
// as the superuser the program runs as an unprivileged user.
TEST_F(ProgramTest, AnUnreadableFileFailsAtItsOpen) {
  WriteFileWithStamp(dir_ + "/secret", "p\n");
  ASSERT_EQ(0, chmod((dir_ + "/secret").c_str(), 0600));
  uid_t user = static_cast<uid_t>(-1);
  gid_t group = static_cast<gid_t>(-1);
  std::string program = DUOTEXT_BINARY;
  if (geteuid() == 0) {
    const struct passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr || nobody->pw_uid == 0) {
      GTEST_SKIP() << "running as the superuser with no unprivileged user "
                      "to run the program as";
    }
    user = nobody->pw_uid;
    group = nobody->pw_gid;
    // The unprivileged user must reach the folder and the readable files,
    // and the program itself: a checkout in a private folder (mktemp -d
    // makes it 0700) is out of its reach, so it runs a copy from here.
    ASSERT_EQ(0, chmod(dir_.c_str(), 0755));
    ASSERT_EQ(0, chmod((dir_ + "/a.txt").c_str(), 0644));
    std::filesystem::copy_file(DUOTEXT_BINARY, dir_ + "/duotext");
    ASSERT_EQ(0, chmod((dir_ + "/duotext").c_str(), 0755));
    program = dir_ + "/duotext";
  } else {
    ASSERT_EQ(0, chmod((dir_ + "/secret").c_str(), 0));
  }
  const char kDiagnostic[] = " I/O error 13: Permission denied: secret\n";
  const struct {
    std::vector<std::string> words;
    int status;
  } kCases[] = {
      {{"a.txt", "secret"}, 13},
      {{"secret", "a.txt", "/M"}, 13},
      // With /STATUS or /QUIET every failure gives 2.
      {{"a.txt", "secret", "/STATUS"}, 2},
      {{"a.txt", "secret", "/QUIET"}, 2},
  };
  for (const auto& c : kCases) {
    ProgramCall call;
    call.program = program;
    call.directory = dir_;
    call.words = c.words;
    call.user = user;
    call.group = group;
    ProgramRun run = RunBuiltProgram(call);
    std::string what = c.words[0] + " " + c.words.back();
    EXPECT_EQ(c.status, run.status) << what;
    // Into a file the diagnostic stands in the report and on standard
    // error; /QUIET writes no report.
    EXPECT_EQ(c.words.back() == "/QUIET" ? "" : kDiagnostic, run.out) << what;
    EXPECT_EQ(kDiagnostic, run.err) << what;
  }
}

}  // namespace
}  // namespace duotext
