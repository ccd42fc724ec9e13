// /UNIFIED as a user meets it: patches that patch and git apply turn back
// into file b, on a table of edge cases and on consecutive versions of
// this repository's own files; hunks and ranges as diff -u writes them
// where both find the same changes; the header, colour, labels, binary
// files, and where its messages go.
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/program_runner.h"

namespace duotext {
namespace {

// 7 March 1991, 09:05:03 UTC: the stamp WriteFileWithStamp gives.
constexpr char kStamp[] = "1991-03-07 09:05:03.000000000 +0000";

// The stream copy keeps every byte, NULs and CRs included. A file that cannot be opened gives the
// empty string, just as an empty file does, so callers that expect an empty result have to check
// the program's status as well.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Both lines carry the same stamp because the tests write their files with WriteFileWithStamp. The
// names go in exactly as given, so a name the program should quote must be passed here already
// quoted.
std::string Header(const std::string& a, const std::string& b) {
  return "--- " + a + "\t" + kStamp + "\n+++ " + b + "\t" + kStamp + "\n";
}

// Each test gets a folder of its own, and programs start inside it. That is why the tests can pass
// bare names such as "a" and "b" and expect the same bare names in the patch header.
class UnifiedTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDirectory(); }
  void TearDown() override {
    // The quotes keep a blank in the path from splitting it into two arguments to rm. A removal
    // that fails is reported as a test failure.
    EXPECT_EQ(0, system(("rm -rf '" + dir_ + "'").c_str()));
  }

  // Runs "program" with "words" in the test's folder.
  ProgramRun Run(const std::string& program, std::vector<std::string> words,
                 std::vector<std::string> environment = {}) {
    ProgramCall call;
    call.program = program;
    call.words = std::move(words);
    call.directory = dir_;
    call.environment = std::move(environment);
    return RunBuiltProgram(call);
  }

  ProgramRun Duotext(std::vector<std::string> words,
                     std::vector<std::string> environment = {}) {
    return Run(DUOTEXT_BINARY, std::move(words), std::move(environment));
  }

  // The patch from "a" to "b" with "options", applied to a copy of "a" by
  // patch and by git apply: empty when both give "b" exactly, else what
  // went wrong.
  std::string RoundTrip(const std::string& a, const std::string& b,
                        std::vector<std::string> options) {
    // Files a and b stay in the folder after the return; EdgeCasesRoundTrip relies on this when it
    // runs the program on them a second time.
    WriteFileWithStamp(dir_ + "/a", a);
    WriteFileWithStamp(dir_ + "/b", b);
    std::vector<std::string> words = {"a", "b"};
    words.insert(words.end(), options.begin(), options.end());
    ProgramRun made = Duotext(words);
    // Status 0 is demanded even when the files differ, so "options" must not hold /S, which turns
    // a difference into status 1.
    if (made.status != 0 || !made.err.empty()) {
      return "duotext: status " + std::to_string(made.status) + ", " + made.err;
    }
    // An empty patch is right only for equal files. It returns here, so patch and git apply are
    // never started on empty input.
    if (made.out.empty()) {
      return a == b ? "" : "no patch for files that differ";
    }
    // The temporary stream is destroyed at the end of this statement, which flushes and closes p
    // before patch opens it.
    std::ofstream(dir_ + "/p", std::ios::binary) << made.out;
    // With -o the result goes to "out" and file a stays as it was, which matters because the
    // labelled patch further down is made from a again.
    ProgramRun patched =
        Run("/usr/bin/env", {"patch", "-s", "-o", "out", "a", "p"});
    if (patched.status != 0 || ReadFile(dir_ + "/out") != b) {
      return "patch: " + patched.out + patched.err + Escaped(made.out);
    }
    // git apply patches the file the headers name.
    mkdir((dir_ + "/tree").c_str(), 0755);
    // The tree folder outlives a call, so from the second round of a test on mkdir fails
    // harmlessly and its result is ignored. Opening f truncates it, which replaces what the
    // previous round patched with the new a.
    std::ofstream(dir_ + "/tree/f", std::ios::binary) << a;
    // git apply drops the first component of a name by default, so the labels a/f and b/f both
    // lead to the file f in the tree folder. The hunks are the same as in the first patch; only
    // the header differs.
    ProgramRun labelled =
        Duotext(words, {"DUOTEXT_LABEL_A=a/f", "DUOTEXT_LABEL_B=b/f"});
    std::ofstream(dir_ + "/tree/p", std::ios::binary) << labelled.out;
    ProgramCall apply;
    apply.program = "/usr/bin/env";
    // Without --unidiff-zero git apply refuses hunks that have no context, such as those /U:0
    // makes. The whitespace option silences warnings about added lines that end in blanks or a CR,
    // which several cases contain on purpose.
    apply.words = {"git", "apply", "--unidiff-zero", "--whitespace=nowarn",
                   "p"};
    apply.directory = dir_ + "/tree";
    // Git looks for .gitconfig in HOME, so pointing it at the test's folder keeps the settings in
    // a user's home from changing how the patch is applied.
    apply.environment = {"HOME=" + dir_};
    ProgramRun applied = RunBuiltProgram(apply);
    // Unlike patch above, git apply changes f in place, so f itself is compared with b.
    if (applied.status != 0 || ReadFile(dir_ + "/tree/f") != b) {
      return "git apply: " + applied.out + applied.err + Escaped(labelled.out);
    }
    return "";
  }

  std::string dir_;
};

TEST_F(UnifiedTest, EdgeCasesRoundTrip) {
  const std::string ten = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n";
  const struct {
    const char* what;
    std::string a;
    std::string b;
    int context;
    std::string hunks;  // the patch after its header; "" for none
  } kCases[] = {
      {"both empty", "", "", 3, ""},
      {"file a empty", "", "x\ny\n", 3, "@@ -0,0 +1,2 @@\n+x\n+y\n"},
      {"file b empty", "x\ny\n", "", 3, "@@ -1,2 +0,0 @@\n-x\n-y\n"},
      {"equal", ten, ten, 3, ""},
      {"one line", "x\n", "y\n", 3, "@@ -1 +1 @@\n-x\n+y\n"},
      {"no line end in a", "x\ny", "x\ny\n", 3,
       "@@ -1,2 +1,2 @@\n x\n-y\n\\ No newline at end of file\n+y\n"},
      {"no line end in b", "x\ny\n", "x\nz", 1,
       "@@ -1,2 +1,2 @@\n x\n-y\n+z\n\\ No newline at end of file\n"},
      {"no line end in either", "x", "z", 0,
       "@@ -1 +1 @@\n-x\n\\ No newline at end of file\n+z\n"
       "\\ No newline at end of file\n"},
      {"CR LF against LF", "p\r\nq\r\n", "p\r\nq\n", 3,
       "@@ -1,2 +1,2 @@\n p\r\n-q\r\n+q\n"},
      {"CR LF files", "p\r\nq\r\nr\r\n", "p\r\nQ\r\nr\r\n", 1,
       "@@ -1,3 +1,3 @@\n p\r\n-q\r\n+Q\r\n r\r\n"},
      {"a CR inside a line", "p\rq\nr\n", "p\rQ\nr\n", 0,
       "@@ -1 +1 @@\n-p\rq\n+p\rQ\n"},
      {"trailing Ctrl-Z bytes count", "p\n\x1a\x1a", "p\n", 3,
       "@@ -1,2 +1 @@\n p\n-\x1a\x1a\n\\ No newline at end of file\n"},
      {"trailing blanks count", "p  \nq\n", "p\nq\n", 3,
       "@@ -1,2 +1,2 @@\n-p  \n+p\n q\n"},
      {"first line", ten, "0\n" + ten.substr(2), 3,
       "@@ -1,4 +1,4 @@\n-1\n+0\n 2\n 3\n 4\n"},
      {"last line", ten, ten.substr(0, 18) + "ten\n", 3,
       "@@ -7,4 +7,4 @@\n 7\n 8\n 9\n-10\n+ten\n"},
      {"insertion with no context", "1\n2\n", "1\nx\n2\n", 0,
       "@@ -1,0 +2 @@\n+x\n"},
      {"hunks that join", ten, "1\nB\n3\n4\n5\n6\nG\n8\n9\n10\n", 2,
       "@@ -1,9 +1,9 @@\n 1\n-2\n+B\n 3\n 4\n 5\n 6\n-7\n+G\n 8\n 9\n"},
      {"hunks one line too far apart", ten, "1\nB\n3\n4\n5\n6\n7\nH\n9\n10\n",
       2,
       "@@ -1,4 +1,4 @@\n 1\n-2\n+B\n 3\n 4\n"
       "@@ -6,5 +6,5 @@\n 6\n 7\n-8\n+H\n 9\n 10\n"},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> options = {
        "/T", "/W:0", "/U:" + std::to_string(c.context), "/L:1"};
    EXPECT_EQ("", RoundTrip(c.a, c.b, options)) << c.what;
    // RoundTrip hands back only a verdict, so the program runs once more on the a and b it left
    // behind to get the patch text itself.
    ProgramRun run = Duotext(
        {"a", "b", "/T", "/W:0", "/U:" + std::to_string(c.context), "/L:1"});
    // Equal files give no output at all, not even the two header lines, so the header is expected
    // only where there are hunks.
    EXPECT_EQ(c.hunks.empty() ? "" : Header("a", "b") + c.hunks, run.out)
        << c.what << "\n"
        << Escaped(run.out);
  }
}

// Where diff -u and duotext find the same changes (single changed lines
// with the criterion 1), the two write the same patch, hunks, ranges and
// header byte for byte.
TEST_F(UnifiedTest, SameHunksAsDiffWhereBothFindTheSameChanges) {
  const struct {
    std::vector<int> changed;  // lines of 1 to 40 that differ
    int context;
  } kCases[] = {
      {{1}, 3},          {{40}, 3},     {{20}, 0},    {{5, 12}, 3},
      {{5, 11}, 3},      {{5, 13}, 3},  {{1, 40}, 5}, {{10, 20, 30}, 1},
      {{2, 4, 6, 8}, 1}, {{3, 30}, 10},
  };
  for (const auto& c : kCases) {
    std::string a;
    std::string b;
    for (int i = 1; i <= 40; ++i) {
      // The number makes every line unique within its file, so an equal line has just one possible
      // partner and both programs must find the same changes.
      a += "line " + std::to_string(i) + "\n";
      bool changed =
          std::find(c.changed.begin(), c.changed.end(), i) != c.changed.end();
      b += (changed ? "LINE " : "line ") + std::to_string(i) + "\n";
    }
    WriteFileWithStamp(dir_ + "/a", a);
    WriteFileWithStamp(dir_ + "/b", b);
    std::string n = std::to_string(c.context);
    ProgramRun ours = Duotext({"a", "b", "/L:1", "/U:" + n});
    ProgramRun theirs = Run("/usr/bin/env", {"diff", "-U", n, "a", "b"});
    // diff exits with 1 when files differ and with something else on trouble, so this also catches
    // a diff that could not run.
    EXPECT_EQ(1, theirs.status);
    EXPECT_EQ(theirs.out, ours.out)
        << "context " << n << ", line " << c.changed[0];
  }
}

// 200 consecutive pairs of versions of this repository's files, from its
// history: each patch gives the newer version exactly.
TEST_F(UnifiedTest, VersionsOfThisRepositoryRoundTrip) {
  const std::string source = DUOTEXT_SOURCE_DIR;
  // The process starts in the test's folder, so -C is what takes git to the repository. HOME is
  // set for the same reason as in RoundTrip.
  auto git = [&](std::vector<std::string> words) {
    words.insert(words.begin(), {"git", "-C", source});
    return Run("/usr/bin/env", words, {"HOME=" + dir_});
  };
  // Leaving out merges means that commit^ below is a commit's only parent. The limit of 2000
  // bounds the search, since a commit may change no file that counts.
  ProgramRun log = git({"log", "--format=%H", "--no-merges", "-n", "2000"});
  if (log.status != 0) {
    GTEST_SKIP() << "no git history here: " << log.err;
  }
  std::istringstream commits(log.out);
  int pairs = 0;
  std::string commit;
  while (pairs < 200 && std::getline(commits, commit)) {
    // The filter M keeps files that exist on both sides, so both "git show" calls below have
    // something to print. For the first commit of a history commit^ names nothing, the output is
    // empty and the inner loop does not run.
    ProgramRun changed =
        git({"diff-tree", "--no-commit-id", "-r", "--name-only",
             "--diff-filter=M", commit + "^", commit});
    std::istringstream paths(changed.out);
    std::string path;
    while (pairs < 200 && std::getline(paths, path)) {
      ProgramRun older = git({"show", commit + "^:" + path});
      ProgramRun newer = git({"show", commit + ":" + path});
      // This check comes before the count, so a pair with a NUL on either side does not use up one
      // of the 200.
      if (older.out.find('\0') != std::string::npos ||
          newer.out.find('\0') != std::string::npos) {
        continue;  // a binary file: no patch of lines
      }
      ++pairs;
      // There is no /L:1 here, unlike in the tests above: the hunks need not be those diff would
      // choose, they only have to apply.
      EXPECT_EQ("", RoundTrip(older.out, newer.out, {"/T", "/W:0", "/U"}))
          << commit << " " << path;
    }
  }
  // The pairs found have been tested by now, and a failure among them still fails the test; the
  // skip only reports that there were fewer than planned.
  if (pairs < 200) {
    GTEST_SKIP() << "the history holds only " << pairs << " pairs";
  }
}

TEST_F(UnifiedTest, HeaderNamesLabelsAndColour) {
  WriteFileWithStamp(dir_ + "/a", "p\nq\n");
  WriteFileWithStamp(dir_ + "/b", "p\nr\n");
  WriteFileWithStamp(dir_ + "/line\nbreak", "p\nr\n");
  // One hunk serves all the text cases, because b and the file with a line break in its name hold
  // the same bytes.
  const std::string hunk = "@@ -1,2 +1,2 @@\n p\n-q\n+r\n";
  const struct {
    const char* what;
    std::vector<std::string> words;
    std::vector<std::string> environment;
    std::string expected;
  } kCases[] = {
      {"names as typed", {"a", "./b", "/U"}, {}, Header("a", "./b") + hunk},
      {"a name quoted as patch reads it",
       {"a", "line\nbreak", "/U"},
       {},
       Header("a", "\"line\\nbreak\"") + hunk},
      {"labels, unstamped",
       {"a", "b", "/U"},
       {"DUOTEXT_LABEL_A=a/src/x.c", "DUOTEXT_LABEL_B=b/src/\x1b.c"},
       "--- a/src/x.c\n+++ \"b/src/\\033.c\"\n" + hunk},
      {"a label with a blank ends at a tab",
       {"a", "b", "/U"},
       {"DUOTEXT_LABEL_A=a/sp ace.txt", "DUOTEXT_LABEL_B=b/sp ace.txt"},
       "--- a/sp ace.txt\t\n+++ b/sp ace.txt\t\n" + hunk},
      {"colour as diff --color gives it",
       {"a", "b", "/U", "/C"},
       {},
       "\x1b[1m--- a\t" + std::string(kStamp) + "\x1b[0m\n\x1b[1m+++ b\t" +
           kStamp +
           "\x1b[0m\n\x1b[36m@@ -1,2 +1,2 @@\x1b[0m\n p\n\x1b[31m-q\x1b[0m\n"
           "\x1b[32m+r\x1b[0m\n"},
      {"binary files",
       {"a", "bin", "/U"},
       {},
       "Binary files a and bin differ\n"},
  };
  // The length is spelled out because a string built from the bare literal would end at the NUL
  // and the file would hold only "p".
  WriteFileWithStamp(dir_ + "/bin", std::string("p\0q\n", 4));
  for (const auto& c : kCases) {
    ProgramRun run = Duotext(c.words, c.environment);
    EXPECT_EQ(0, run.status) << c.what;
    EXPECT_EQ(c.expected, run.out) << c.what << "\n" << Escaped(run.out);
    EXPECT_EQ("", run.err) << c.what;
  }
  // Standard input is "-".
  ProgramCall call;
  call.words = {"-", "b", "/U"};
  call.directory = dir_;
  // File a arrives on standard input, so its stamp is not the fixed one: the first check stops at
  // the tab after "-", and the second begins with the line for b.
  call.stdinPath = dir_ + "/a";
  ProgramRun piped = RunBuiltProgram(call);
  EXPECT_TRUE(piped.out.starts_with("--- -\t")) << piped.out;
  EXPECT_NE(std::string::npos,
            piped.out.find("\n+++ b\t" + std::string(kStamp) + "\n" + hunk));
}

// On a terminal a file's control characters are shown visibly, so that
// it cannot drive the screen; into a file the patch keeps every byte.
TEST_F(UnifiedTest, ControlCharactersOnATerminal) {
  WriteFileWithStamp(dir_ + "/a", "say \x1b]0;pwned\x07 hi\r\n");
  WriteFileWithStamp(dir_ + "/b", "say hi\r\n");
  ProgramCall call;
  call.words = {"a", "b", "/U"};
  call.directory = dir_;
  // NO_COLOR keeps colour sequences out of the output, so the lines sought below can be matched as
  // plain text.
  call.environment = {"TERM=xterm", "NO_COLOR=1"};
  ProgramRun shown = RunOnTerminal(call, false);
  // Caret notation adds 0x40 to the control byte: 0x1b becomes ^[, 0x07 becomes ^G and the CR,
  // 0x0d, becomes ^M. The line feed still ends the line.
  EXPECT_NE(std::string::npos,
            shown.out.find("\n-say ^[]0;pwned^G hi^M\n+say hi^M\n"))
      << Escaped(shown.out);
  ProgramRun kept = Duotext({"a", "b", "/U"});
  EXPECT_NE(std::string::npos,
            kept.out.find("\n-say \x1b]0;pwned\x07 hi\r\n+say hi\r\n"))
      << Escaped(kept.out);
}

TEST_F(UnifiedTest, StatusAndMessages) {
  WriteFileWithStamp(dir_ + "/a", "p\nq\n");
  WriteFileWithStamp(dir_ + "/b", "p\nr\n");
  std::string lines;
  for (int i = 0; i < 100; ++i) {
    lines += "line " + std::to_string(i) + "\n";
  }
  // The file comes to 790 bytes, ten lines of 7 and ninety of 8, which is more than the heap of
  // 400 in the last case can take.
  WriteFileWithStamp(dir_ + "/long", lines);
  const struct {
    const char* what;
    std::vector<std::string> words;
    std::vector<std::string> environment;
    // Without /S, files that differ still give 0; with it they give 1. Status 2 stands for a
    // refused option or an exhausted heap.
    int status;
    bool patch;       // a patch on standard output
    const char* err;  // standard error, whole
  } kCases[] = {
      {"equal files say nothing", {"a", "a", "/U", "/S"}, {}, 0, false, ""},
      {"files that differ, with /STATUS",
       {"a", "b", "/U", "/S"},
       {},
       1,
       true,
       ""},
      {"a bad number",
       {"a", "b", "/U:x"},
       {},
       2,
       false,
       "Parameters: Illegal numeric option: /UNIFIED:x\n"},
      {"a number out of range",
       {"a", "b", "/U:-1"},
       {},
       2,
       false,
       "Parameters: Illegal numeric option: /UNIFIED:-1\n"},
      {"one form at a time",
       {"a", "b", "/U", "/B"},
       {},
       2,
       false,
       "Parameters: Only one of /UNIFIED and /BESIDE can be given\n"},
      // The heap's stop never lands in the patch.
      {"the heap runs out",
       {"a", "long", "/U"},
       {"DUOTEXT_HEAP=400"},
       2,
       false,
       " Run out of Heap storage. DUOTEXT aborted. \n"},
  };
  for (const auto& c : kCases) {
    ProgramRun run = Duotext(c.words, c.environment);
    EXPECT_EQ(c.status, run.status) << c.what;
    EXPECT_EQ(c.patch, run.out.starts_with("--- ")) << c.what << "\n"
                                                    << run.out;
    // In the ordinary report this message belongs on standard output, but under /U that stream is
    // the patch, so the message has to go to standard error.
    EXPECT_EQ(std::string::npos, run.out.find("Heap")) << c.what;
    // The messages give an option's full name even where the short one was typed: /U:x comes back
    // as /UNIFIED:x.
    EXPECT_EQ(c.err, run.err) << c.what;
  }
}

}  // namespace
}  // namespace duotext
