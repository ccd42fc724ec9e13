// The program under git: duotext-git as git's external diff program, and
// duotext itself as the tool of git difftool, in a repository of the
// test's own.
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/hostile_names.h"
#include "testing/program_runner.h"

namespace duotext {
namespace {

// The folder of the built program, where duotext-git stands beside it.
std::string BuildDirectory() {
  std::string program = DUOTEXT_BINARY;
  return program.substr(0, program.rfind('/'));
}

class GitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDirectory();
    home_ = dir_ + "/home";
    repo_ = dir_ + "/repo";
    ASSERT_EQ(0, mkdir(home_.c_str(), 0755));
    ASSERT_EQ(0, mkdir(repo_.c_str(), 0755));
    ASSERT_EQ(0, Git({"init", "-q"}).status) << "git must be installed";
    const char* const kCommitted[][2] = {
        {"f.txt", "one\ntwo\nthree\n"},
        {"gone.txt", "x\n"},
        // Names the program would take for standard input, for the help
        // and for options, were they passed as they stand.
        {"-", "dash\n"},
        {"--help", "help\n"},
        {"my notes.txt", "a\nb\n"},
        {"same.txt", "kept\n"},
        {"long.txt", "l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\n"},
    };
    for (const auto& file : kCommitted) {
      WriteFileWithStamp(repo_ + "/" + file[0], file[1]);
    }
    ASSERT_EQ(0, Git({"add", "."}).status);
    ASSERT_EQ(0, Git({"commit", "-q", "-m", "start"}).status);
    // Written now, not with the committed files' stamp, which would hide
    // a change of the same size from git.
    const char* const kChanged[][2] = {
        {"f.txt", "one\nTWO\nthree\n"}, {"-", "DASH\n"},
        {"--help", "HELP\n"},           {"my notes.txt", "a\nB\n"},
        {"added.txt", "new\n"},
    };
    ASSERT_EQ(0, Git({"mv", "long.txt", "moved.txt"}).status);
    for (const auto& file : kChanged) {
      std::ofstream(repo_ + "/" + file[0], std::ios::binary) << file[1];
    }
    std::ofstream(repo_ + "/moved.txt", std::ios::binary)
        << "l1\nl2\nl3\nl4\nL5\nl6\nl7\nl8\n";
    ASSERT_EQ(0, Git({"add", "moved.txt"}).status);
    ASSERT_EQ(0, unlink((repo_ + "/gone.txt").c_str()));
    ASSERT_EQ(0, Git({"add", "-N", "added.txt"}).status);
  }
  void TearDown() override {
    EXPECT_EQ(0, system(("rm -rf '" + dir_ + "'").c_str()));
  }

  // A run of git in "directory" (the repository unless said otherwise)
  // with the built programs first on "path" and no configuration but the
  // repository's own.
  ProgramCall GitCall(std::vector<std::string> words,
                      const std::string& options = "",
                      const std::string& directory = "",
                      const std::string& path = "") {
    ProgramCall call;
    call.program = "/usr/bin/env";
    call.words = {"git",
                  "-c",
                  "user.name=duotext",
                  "-c",
                  "user.email=duotext@localhost",
                  "-c",
                  "core.pager=cat",
                  "-c",
                  "color.ui=never"};
    call.words.insert(call.words.end(), words.begin(), words.end());
    call.directory = directory.empty() ? repo_ : directory;
    call.cleanEnvironment = true;
    call.environment = {
        "PATH=" + (path.empty() ? BuildDirectory() + ":/usr/bin:/bin" : path),
        "HOME=" + home_,
        "GIT_CONFIG_NOSYSTEM=1",
        "LC_ALL=C",
        "TZ=UTC",
        "DUOTEXT_GIT_OPTIONS=" + options};
    return call;
  }

  // Runs git in the repository as GitCall says.
  ProgramRun Git(std::vector<std::string> words,
                 const std::string& options = "") {
    return RunBuiltProgram(GitCall(std::move(words), options));
  }

  std::string dir_;
  std::string home_;
  std::string repo_;
};

TEST_F(GitTest, ExternalDiffComparesEachChangedFile) {
  const std::vector<std::string> kDiff = {"-c", "diff.external=duotext-git",
                                          "diff"};
  const struct {
    const char* what;
    std::vector<std::string> args;  // after "diff"
    std::string options;
    int status;
    std::vector<std::string> shown;
    const char* err = "";  // what standard error starts with
  } kCases[] = {
      {"a changed file",
       {"--", "f.txt"},
       "",
       0,
       {"diff --git a/f.txt b/f.txt\n", "  Filea =  a/f.txt\n",
        "  Fileb =  b/f.txt\n",
        " mismatch:    filea, Line 2   not equal to   \n", "   a    2  two\n",
        "   b    2  TWO\n"}},
      {"options from the environment",
       {"--", "f.txt"},
       "/M\t/L:2 /STATUS:OFF",
       0,
       {" Match criterion = 2 lines.\n", "   a    2  two\n   b    2  TWO\n"}},
      {"an added and a deleted file",
       {"--", "added.txt", "gone.txt"},
       "",
       0,
       {"diff --git a/added.txt b/added.txt\nnew file mode 100644\n",
        "  Filea =  /dev/null\n", "  Fileb =  b/added.txt\n",
        " Filea is Empty\n",
        "diff --git a/gone.txt b/gone.txt\ndeleted file mode 100644\n",
        "  Fileb =  /dev/null\n", " Fileb is Empty\n"}},
      {"names that look like requests or hold blanks",
       {"--", "-", "--help", "my notes.txt"},
       "",
       0,
       {"  Fileb =  b/-\n", "   b    1  DASH\n", "  Fileb =  b/--help\n",
        "   b    1  HELP\n", "  Fileb =  b/my notes.txt\n", "   b    2  B\n"}},
      // git passes two more arguments for a renamed file.
      {"a renamed file",
       {"-M", "--cached", "--", "long.txt", "moved.txt"},
       "",
       0,
       {"diff --git a/long.txt b/moved.txt\nsimilarity index 87%\n"
        "rename from long.txt\nrename to moved.txt\n",
        "  Filea =  a/long.txt\n", "  Fileb =  b/moved.txt\n",
        "   a    5  l5\n", "   b    5  L5\n"}},
      {"the quiet answer says nothing and lets git go on",
       {"--", "f.txt", "gone.txt"},
       "/QUIET",
       0,
       {}},
      {"quiet by a prefix glued to another option",
       {"--", "f.txt"},
       "/m/qU",
       0,
       {}},
      {"quiet, then not",
       {"--", "f.txt"},
       "/Q /q:off",
       0,
       {"diff --git a/f.txt b/f.txt\n", "   b    2  TWO\n"}},
      // Words of the options are never run, expanded or globbed: "*" and
      // "$(touch" are words too many.
      {"shell syntax in the options",
       {"--", "f.txt"},
       "/M * $(touch pwned)",
       128,
       {"diff --git a/f.txt b/f.txt\n"},
       "Parameters: Too many parameters\n"},
      {"a refused option stops git",
       {"--", "f.txt"},
       "/Z",
       128,
       {"diff --git a/f.txt b/f.txt\n"},
       "Parameters:  Option not found:  /Z\n"},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> words = kDiff;
    words.insert(words.end(), c.args.begin(), c.args.end());
    ProgramRun run = Git(words, c.options);
    std::string out = MaskReport(run.out, repo_);
    EXPECT_EQ(c.status, run.status) << c.what << "\n" << run.err;
    for (const std::string& piece : c.shown) {
      EXPECT_NE(std::string::npos, out.find(piece))
          << c.what << ": " << piece << "\n"
          << out;
    }
    if (c.shown.empty()) {
      EXPECT_EQ("", run.out) << c.what;
    }
    EXPECT_TRUE(run.err.starts_with(c.err)) << c.what << "\n" << run.err;
    if (*c.err == '\0') {
      EXPECT_EQ("", run.err) << c.what;
    }
  }
  struct stat info;
  EXPECT_NE(0, stat((repo_ + "/pwned").c_str(), &info));
}

// A repository with a file of every kind of change: changed, added,
// deleted, renamed and changed, its mode changed, binary. Each path gets
// git's own lines before its report, and under /UNIFIED a patch that git
// apply takes.
class GitChangesTest : public GitTest {
 protected:
  void SetUp() override {
    GitTest::SetUp();
    changes_ = dir_ + "/changes";
    ASSERT_EQ(0, mkdir(changes_.c_str(), 0755));
    ASSERT_EQ(0, Here({"init", "-q", "-b", "main"}).status);
    const char* const kFirst[][2] = {
        {"changed.txt", "one\ntwo\nthree\n"},
        {"gone.txt", "bye\nnow\n"},
        {"old name.txt", "a\nb\nc\nd\ne\nf\ng\nh\n"},
        {"run.sh", "echo hi\n"},
    };
    for (const auto& file : kFirst) {
      WriteFileWithStamp(changes_ + "/" + file[0], file[1]);
    }
    WriteFileWithStamp(changes_ + "/blob.bin", std::string("\0one", 4));
    ASSERT_EQ(0, Here({"add", "."}).status);
    ASSERT_EQ(0, Here({"commit", "-q", "-m", "first"}).status);
    ASSERT_EQ(0, Here({"mv", "old name.txt", "new name.txt"}).status);
    const char* const kSecond[][2] = {
        {"changed.txt", "one\nTWO\nthree\n"},
        {"new name.txt", "a\nb\nc\nd\ne\nf\ng\nH\n"},
        {"added.txt", "new\nlines\n"},
    };
    for (const auto& file : kSecond) {
      std::ofstream(changes_ + "/" + file[0], std::ios::binary) << file[1];
    }
    std::ofstream(changes_ + "/blob.bin", std::ios::binary)
        << std::string("\0two", 4);
    ASSERT_EQ(0, chmod((changes_ + "/run.sh").c_str(), 0755));
    ASSERT_EQ(0, unlink((changes_ + "/gone.txt").c_str()));
    ASSERT_EQ(0, Here({"add", "-A"}).status);
    ASSERT_EQ(0, Here({"commit", "-q", "-m", "second"}).status);
  }

  ProgramRun Here(std::vector<std::string> words,
                  const std::string& options = "") {
    return RunBuiltProgram(GitCall(std::move(words), options, changes_));
  }

  std::string changes_;
};

// What git says of each path stands before its report, in git's own
// words, through git diff, git log -p and git show alike; the reports
// name git's paths.
TEST_F(GitChangesTest, GitsLinesBeforeEachReport) {
  const std::vector<std::string> kLines = {
      "diff --git a/added.txt b/added.txt\nnew file mode 100644\n"
      "index 0000000..",
      "diff --git a/blob.bin b/blob.bin\nindex ",
      " Binary files differ at byte 2.\n",
      "diff --git a/changed.txt b/changed.txt\nindex ",
      "  Filea =  a/changed.txt\n  Fileb =  b/changed.txt\n",
      "diff --git a/gone.txt b/gone.txt\ndeleted file mode 100644\n",
      "  Fileb =  /dev/null\n",
      "diff --git a/old name.txt b/new name.txt\nsimilarity index 87%\n"
      "rename from old name.txt\nrename to new name.txt\nindex ",
      "  Filea =  a/old name.txt\n  Fileb =  b/new name.txt\n",
      "diff --git a/run.sh b/run.sh\nold mode 100644\nnew mode 100755\n",
  };
  const struct {
    const char* what;
    std::vector<std::string> words;
  } kCases[] = {
      {"git diff",
       {"-c", "diff.external=duotext-git", "diff", "-M", "HEAD~1", "HEAD"}},
      {"git log -p",
       {"-c", "diff.external=duotext-git", "log", "-p", "--ext-diff", "-M",
        "-1"}},
      {"git show",
       {"-c", "diff.external=duotext-git", "show", "--ext-diff", "-M", "HEAD"}},
  };
  for (const auto& c : kCases) {
    ProgramRun run = Here(c.words);
    EXPECT_EQ(0, run.status) << c.what << "\n" << run.err;
    for (const std::string& piece : kLines) {
      EXPECT_NE(std::string::npos, run.out.find(piece))
          << c.what << ": " << piece << "\n"
          << run.out;
    }
    EXPECT_EQ(std::string::npos, run.out.find("git-blob")) << c.what;
    EXPECT_EQ(std::string::npos, run.out.find('\x1b')) << c.what;
  }
}

// Colour where git colours: in the pager git runs, unless NO_COLOR or
// color.diff says no.
TEST_F(GitChangesTest, ColourUnderGitsPager) {
  const struct {
    const char* what;
    std::vector<std::string> config;
    std::vector<std::string> environment;
    bool coloured;
  } kCases[] = {
      {"the pager", {}, {"GIT_PAGER_IN_USE=1"}, true},
      {"NO_COLOR", {}, {"GIT_PAGER_IN_USE=1", "NO_COLOR=1"}, false},
      {"color.diff=false",
       {"-c", "color.diff=false"},
       {"GIT_PAGER_IN_USE=1"},
       false},
      {"no pager, no terminal", {}, {}, false},
  };
  for (const auto& c : kCases) {
    for (const char* options : {"", "/U"}) {
      ProgramCall call = GitCall({"-c", "diff.external=duotext-git", "diff",
                                  "HEAD~1", "HEAD", "--", "changed.txt"},
                                 options, changes_);
      // The base call turns git's colour off: not here.
      call.words.erase(call.words.begin() + 7, call.words.begin() + 9);
      call.words.insert(call.words.begin() + 1, c.config.begin(),
                        c.config.end());
      // git colours only for a terminal that is not dumb.
      call.environment.push_back("GIT_PAGER=cat");
      call.environment.push_back("TERM=xterm");
      call.environment.insert(call.environment.end(), c.environment.begin(),
                              c.environment.end());
      ProgramRun run = RunBuiltProgram(call);
      EXPECT_EQ(0, run.status) << c.what << "\n" << run.err;
      EXPECT_EQ(c.coloured,
                run.out.find("\x1b[1mdiff --git a/changed.txt b/changed.txt"
                             "\x1b[0m\n") != std::string::npos)
          << c.what << " " << options << "\n"
          << Escaped(run.out);
      EXPECT_EQ(c.coloured, run.out.find(*options == '\0' ? "\x1b[32m   b    2"
                                                          : "\x1b[32m+TWO") !=
                                std::string::npos)
          << c.what << " " << options << "\n"
          << Escaped(run.out);
    }
  }
}

// git apply takes the patch of every path but the binary one, whose patch
// git's own diff cannot give without --binary either: the tree of the
// first commit becomes that of the second.
TEST_F(GitChangesTest, GitApplyTakesTheUnifiedDiff) {
  ProgramRun made =
      Here({"-c", "diff.external=duotext-git", "diff", "-M", "HEAD~1", "HEAD"},
           "/U");
  ASSERT_EQ(0, made.status) << made.err;
  std::ofstream(dir_ + "/changes.patch", std::ios::binary) << made.out;
  ASSERT_EQ(0, Here({"checkout", "-q", "HEAD~1"}).status);
  ProgramRun applied =
      Here({"apply", "--exclude=blob.bin", dir_ + "/changes.patch"});
  EXPECT_EQ(0, applied.status) << applied.err << "\n" << made.out;
  ASSERT_EQ(0, Here({"add", "-A"}).status);
  ProgramRun left =
      Here({"diff", "--cached", "--stat", "main", "--", ".", ":!blob.bin"});
  EXPECT_EQ("", left.out) << made.out;
  ProgramRun binary = Here({"apply", "--check", dir_ + "/changes.patch"});
  EXPECT_NE(0, binary.status);
  EXPECT_NE(std::string::npos, binary.err.find("blob.bin")) << binary.err;
}

// Names an attacker commits reach the terminal in their visible form, in
// the reports and in the wrapper's own line for a path in conflict, into a
// file and on a terminal alike.
TEST_F(GitTest, HostileNamesAreShownVisibly) {
  const std::string hostile = dir_ + "/hostile";
  ASSERT_EQ(0, mkdir(hostile.c_str(), 0755));
  auto git = [&](std::vector<std::string> words) {
    return RunBuiltProgram(GitCall(std::move(words), "", hostile));
  };
  ASSERT_EQ(0, git({"init", "-q", "-b", "main"}).status);
  auto writeAll = [&](const char* text) {
    for (const HostileName& n : HostileNames()) {
      std::ofstream(hostile + "/" + n.name, std::ios::binary) << text;
    }
  };
  // Every file changed on two branches: merged, each is in conflict.
  writeAll("a\n");
  ASSERT_EQ(0, git({"add", "."}).status);
  ASSERT_EQ(0, git({"commit", "-q", "-m", "start"}).status);
  ASSERT_EQ(0, git({"checkout", "-q", "-b", "other"}).status);
  writeAll("b\n");
  ASSERT_EQ(0, git({"commit", "-q", "-a", "-m", "other"}).status);
  ASSERT_EQ(0, git({"checkout", "-q", "main"}).status);
  writeAll("c\n");
  ASSERT_EQ(0, git({"commit", "-q", "-a", "-m", "main"}).status);
  ASSERT_NE(0, git({"merge", "-q", "other"}).status);

  const struct {
    const char* what;
    std::vector<std::string> words;
    std::string before;  // what stands before each shown name
    std::string after;
  } kCases[] = {
      {"unmerged paths",
       {"-c", "diff.external=duotext-git", "diff", "--cached"},
       " ",
       ": unmerged, not compared\n"},
      {"reports",
       {"-c", "diff.external=duotext-git", "diff", "HEAD"},
       "  Fileb =  b/",
       "\n"},
  };
  for (const auto& c : kCases) {
    for (bool onTerminal : {false, true}) {
      std::string what =
          std::string(c.what) + (onTerminal ? " on a terminal" : " in a file");
      ProgramCall call = GitCall(c.words, "", hostile);
      // Colour is the report's own escape sequences: none here.
      call.environment.push_back("NO_COLOR=1");
      ProgramRun run =
          onTerminal ? RunOnTerminal(call, true) : RunBuiltProgram(call);
      EXPECT_EQ(0, run.status) << what << "\n" << run.err;
      std::string out = MaskReport(run.out, hostile);
      EXPECT_EQ(std::string::npos, RawControlAt(out + run.err))
          << what << ": " << Escaped(out + run.err);
      for (const HostileName& n : HostileNames()) {
        EXPECT_NE(std::string::npos, out.find(c.before + n.shown + c.after))
            << what << ", " << n.what << ": " << Escaped(out);
      }
    }
  }
}

// A repository may hold an executable called duotext: the wrapper
// compares in its own process and runs no program at all, so none in the
// current directory or a relative folder of the PATH ("", ".", "bin")
// ever runs, wherever the wrapper stands and however git finds it.
TEST_F(GitTest, WrapperNeverRunsAProgramFromTheRepository) {
  const std::string planted = "#!/bin/sh\necho PLANTED\ntouch pwned\n";
  for (const char* name : {"duotext", "bin/duotext"}) {
    mkdir((repo_ + "/bin").c_str(), 0755);
    std::ofstream(repo_ + "/" + name, std::ios::binary) << planted;
    ASSERT_EQ(0, chmod((repo_ + "/" + name).c_str(), 0755));
  }
  // The wrapper alone in a folder, no program beside it.
  const std::string alone = dir_ + "/alone";
  const std::string copy = "mkdir '" + alone + "' && cp '" + BuildDirectory() +
                           "/duotext-git' '" + alone + "/'";
  ASSERT_EQ(0, system(copy.c_str()));
  const std::string build = BuildDirectory();
  const struct {
    const char* what;
    std::string wrapper;  // as GIT_EXTERNAL_DIFF names it
    std::string path;
  } kCases[] = {
      {"a bare name git finds on the PATH", "duotext-git",
       build + ":/usr/bin:/bin"},
      {"a bare name, the current directory on the PATH", "duotext-git",
       ":.:bin:" + build + ":/usr/bin:/bin"},
      {"by its path, alone in its folder", alone + "/duotext-git",
       "::.:bin:/usr/bin:/bin"},
  };
  for (const auto& c : kCases) {
    ProgramCall call = GitCall({"diff", "--", "f.txt"}, "", "", c.path);
    call.environment.push_back("GIT_EXTERNAL_DIFF=" + c.wrapper);
    // Where git would colour, the wrapper decides as git would without
    // running a git of the repository's.
    call.environment.push_back("GIT_PAGER_IN_USE=1");
    call.environment.push_back("TERM=xterm");
    ProgramRun run = RunBuiltProgram(call);
    EXPECT_EQ(std::string::npos, run.out.find("PLANTED")) << c.what;
    struct stat info;
    EXPECT_NE(0, stat((repo_ + "/pwned").c_str(), &info)) << c.what;
    EXPECT_EQ(0, run.status) << c.what << "\n" << run.err;
    EXPECT_NE(std::string::npos, run.out.find("   b    2  TWO\n"))
        << c.what << "\n"
        << run.out;
  }
}

TEST_F(GitTest, DifftoolRunsTheProgramOnEachChangedFile) {
  // git difftool hands the tool the old file and the new one; with
  // --trust-exit-code a tool's status other than 0 makes it fail.
  const struct {
    const char* tool;
    bool fails;
    const char* shown;  // empty: no output at all
  } kCases[] = {
      {"duotext", false, "   a    2  two\n\n   b    2  TWO\n"},
      {"duotext /M /L:2", false, " Match criterion = 2 lines.\n"},
      {"duotext /QUIET", true, ""},
      {"duotext /S", true, "  Fileb =  <dir>/f.txt   ("},
  };
  for (const auto& c : kCases) {
    ProgramRun run = Git(
        {"difftool", "-y", "--trust-exit-code", "-x", c.tool, "--", "f.txt"});
    std::string out = MaskReport(run.out, repo_);
    EXPECT_EQ(c.fails, run.status != 0) << c.tool << "\n" << run.err;
    if (*c.shown == '\0') {
      EXPECT_EQ("", run.out) << c.tool;
    } else {
      EXPECT_NE(std::string::npos, out.find(c.shown)) << c.tool << "\n" << out;
    }
  }
  // An unchanged file is not handed to the tool.
  ProgramRun run = Git({"difftool", "-y", "-x", "duotext", "--", "same.txt"});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.out);
}

// The patches of DUOTEXT_GIT_OPTIONS=/U turn each commit's tree into the
// next one's exactly, through git apply and through patch -p1 alike: a
// change past the 140th column, in trailing blanks only, in line ends
// only, before a final Ctrl-Z with and without a line end after it, on
// paths whose names hold a line feed, a tab, a blank, a leading quote, a
// backslash and UTF-8, renamed too. Beside them stand decoys named as the
// visible or the cut forms of those names would be: no patch touches
// them. A commit whose changes are all in bytes gets hunks, never a bare
// "diff --git" and "index".
TEST_F(GitTest, PatchesTurnEachCommitIntoTheNext) {
  const std::string scratch = dir_ + "/scratch";
  ASSERT_EQ(0, mkdir(scratch.c_str(), 0755));
  auto git = [&](std::vector<std::string> words,
                 const std::string& where = "") {
    return RunBuiltProgram(
        GitCall(std::move(words), "/U", where.empty() ? scratch : where));
  };
  ASSERT_EQ(0, git({"init", "-q", "-b", "main"}).status);
  const std::string past140 = std::string(150, 'x');
  const std::vector<std::string> kHostile = {
      "new\nline.txt", "tab\there.txt",   "sp ace.txt",
      "\"quote.txt",   "back\\slash.txt", "\xc3\xbcnicode \xc3\xa9.txt"};
  // Decoys: the visible forms, the names cut at the blank, the quoted
  // forms read as plain names.
  const std::vector<std::string> kDecoys = {
      "new^Jline.txt",    "tab^Ihere.txt",     "sp", "quote.txt", "back",
      "\\303\\274nicode", "\"new\\nline.txt\""};
  // Each commit: the files it writes (a name and its bytes) and the paths
  // it renames before writing.
  const struct {
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::pair<std::string, std::string>> renames;
    std::vector<std::string> removed = {};
  } kCommits[] = {
      {{{"long.txt", "a\n" + past140 + "1\nz\n"},
        {"blanks.txt", "a\nb\nc\n"},
        {"ends.txt", "a\nb\nc\n"},
        {"ctrlz.txt", "a\nb\x1a"},
        {"ctrlz-ended.txt", "a\nb\x1a\n"}},
       {}},
      {{{"long.txt", "a\n" + past140 + "2\nz\n"},
        {"blanks.txt", "a\nb \nc\n"},
        {"ends.txt", "a\r\nb\r\nc\r\n"},
        {"ctrlz.txt", "a\nc\x1a"},
        {"ctrlz-ended.txt", "a\nc\x1a\n"},
        {"added\nnew \xc3\xa9.txt", "added\n"}},
       {}},
      // Only bytes that a comparison of lines up to their blanks, their
      // line ends or their 140th column would not see.
      {{{"long.txt", "a\n" + past140 + "3\nz\n"},
        {"blanks.txt", "a\nb\t\nc\n"},
        {"ends.txt", "a\nb\r\nc"},
        {"ctrlz.txt", "a\nc"},
        {"ctrlz-ended.txt", "a\nc\x1a"}},
       {}},
      {{},
       {{"sp ace.txt", "new\nname 2.txt"}, {"\"quote.txt", "q\tq.txt"}},
       {"added\nnew \xc3\xa9.txt"}},
  };
  for (const std::string& name : kDecoys) {
    std::ofstream(scratch + "/" + name, std::ios::binary) << "decoy\n";
  }
  int round = 0;
  for (const auto& commit : kCommits) {
    ++round;
    std::vector<std::pair<std::string, std::string>> files = commit.files;
    for (const std::string& name : kHostile) {
      // Each file's lines its own, so that git pairs a rename as made.
      files.emplace_back(
          name, name + "\nround " + std::to_string(round) + "\nlast\n");
    }
    for (const auto& [from, to] : commit.renames) {
      ASSERT_EQ(0, git({"mv", from, to}).status);
      for (auto& file : files) {
        if (file.first == from) {
          file.first = to;
        }
      }
    }
    for (const auto& [name, bytes] : files) {
      std::ofstream(scratch + "/" + name, std::ios::binary) << bytes;
    }
    for (const std::string& name : commit.removed) {
      ASSERT_EQ(0, unlink((scratch + "/" + name).c_str())) << name;
    }
    ASSERT_EQ(0, git({"add", "-A"}).status);
    ASSERT_EQ(0, git({"commit", "-q", "-m", std::to_string(round)}).status);
  }
  for (int i = 1; i < round; ++i) {
    // Commits by their names: HEAD in a worktree is another commit.
    auto commitName = [&](int back) {
      std::string name = git({"rev-parse", "HEAD~" + std::to_string(back)}).out;
      return name.substr(0, name.find('\n'));
    };
    const std::string from = commitName(round - i);
    const std::string to = commitName(round - i - 1);
    ProgramRun made =
        git({"-c", "diff.external=duotext-git", "diff", "-M", from, to});
    ASSERT_EQ(0, made.status) << made.err;
    EXPECT_EQ("", made.err) << i;
    const std::string patch = dir_ + "/" + std::to_string(i) + ".patch";
    std::ofstream(patch, std::ios::binary) << made.out;
    // Every "diff --git" of a changed file is followed by its hunks.
    for (std::size_t at = made.out.find("index "); at != std::string::npos;
         at = made.out.find("\nindex ", at + 1)) {
      std::size_t next = made.out.find("\ndiff --git ", at);
      EXPECT_NE(std::string::npos,
                made.out.substr(at, next - at).find("\n@@ -"))
          << i << "\n"
          << Escaped(made.out);
    }
    for (const bool byPatch : {false, true}) {
      const std::string what =
          std::to_string(i) + (byPatch ? " by patch -p1" : " by git apply");
      const std::string tree = dir_ + "/tree";
      ASSERT_EQ(0, system(("rm -rf '" + tree + "'").c_str()));
      ASSERT_EQ(0,
                git({"worktree", "add", "-q", "--detach", tree, from}).status);
      ProgramCall apply = GitCall({"apply", patch}, "", tree);
      if (byPatch) {
        apply.words = {"patch", "-s", "-p1", "-i", patch};
      }
      ProgramRun applied = RunBuiltProgram(apply);
      EXPECT_EQ(0, applied.status)
          << what << "\n"
          << applied.out << applied.err << Escaped(made.out);
      // The tree is the next commit's: every file, no decoy touched, no
      // file left over.
      ASSERT_EQ(0, git({"add", "-A"}, tree).status);
      ProgramRun left = git({"diff", "--cached", "--name-status", to}, tree);
      EXPECT_EQ("", left.out) << what << "\n" << Escaped(made.out);
      ASSERT_EQ(0, git({"worktree", "remove", "--force", tree}).status);
    }
  }
  // A rule of the user's that makes the changed lines equal leaves a path
  // with nothing to patch: no line at all for it, not a bare header.
  ProgramRun ruled = RunBuiltProgram(
      GitCall({"-c", "diff.external=duotext-git", "diff", "HEAD~3", "HEAD~2",
               "--", "ends.txt", "long.txt"},
              "/U /T:OFF /W:140", scratch));
  EXPECT_EQ(0, ruled.status) << ruled.err;
  EXPECT_EQ("", ruled.out) << Escaped(ruled.out);
}

}  // namespace
}  // namespace duotext
