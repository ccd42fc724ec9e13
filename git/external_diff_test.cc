/*
 * Checks the steps that turn git's arguments and the option words into a header, two labels and
 * the program's words, without running the program or touching a file. Each test walks a table of
 * cases, and a failed expectation does not stop the cases after it. The results flow as in a real
 * run: split words go on to the option reader, and a call read from an argument list goes on to
 * the header and the labels. The file names and hashes are plain text here, so none of them need
 * exist.
 */
#include "git/external_diff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace duotext {
namespace {

// A name counts when it is a prefix of the option's, so "/QUIETLY", longer than "QUIET", names
// nothing, and neither does the empty piece of a lone "/". "/m/qU" is cut at its inner slash into
// "m" and "qU", and the second sets quiet. In "/Q /q:off" the later piece overwrites the earlier
// one.
TEST(ExternalDiffTest, OptionWordsAndWhatTheWrapperReadsOfThem) {
  static const struct {
    const char* options;
    std::vector<std::string> words;
    bool quiet;
    bool unified;
    bool lineRules;
  } kCases[] = {
      {"", {}, false, false, false},
      {" /M\t/L:2\n/S ", {"/M", "/L:2", "/S"}, false, false, false},
      {"/QUIET", {"/QUIET"}, true, false, false},
      {"/q:on", {"/q:on"}, true, false, false},
      {"/m/qU", {"/m/qU"}, true, false, false},
      {"/Q /q:off", {"/Q", "/q:off"}, false, false, false},
      {"/QUIETLY", {"/QUIETLY"}, false, false, false},
      {"/U", {"/U"}, false, true, false},
      {"/unified:3", {"/unified:3"}, false, true, false},
      {"/U /T:OFF", {"/U", "/T:OFF"}, false, true, true},
      {"/U/W:80", {"/U/W:80"}, false, true, true},
      {"$(touch x) * /", {"$(touch", "x)", "*", "/"}, false, false, false},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> words = SplitOptionWords(c.options);
    EXPECT_EQ(c.words, words) << c.options;
    WrapperOptions read = ReadWrapperOptions(words);
    EXPECT_EQ(c.quiet, read.quiet) << c.options;
    EXPECT_EQ(c.unified, read.unified) << c.options;
    EXPECT_EQ(c.lineRules, read.lineRules) << c.options;
  }
}

// git's lines for each kind of path, its names quoted as git quotes them.
TEST(ExternalDiffTest, GitsLinesForEachKindOfPath) {
  static const struct {
    const char* what;
    // In the order git passes them: path, old file, old hex, old mode, new file, new hex, new
    // mode; a rename adds the new path and git's own lines.
    std::vector<std::string> arguments;
    std::vector<std::string> lines;
    // True only if "diff --git" stood alone when the "index" line was added, so a mode line or
    // git's own lines make it false.
    bool onlyWithReport;
    // Labels keep the raw name: the newline in "b/new\nname" stays a newline, while the "diff
    // --git" line quotes it.
    const char* labelA;
    const char* labelB;
  } kCases[] = {
      {"changed",
       {"x.c", "/tmp/1", "1234567890", "100644", "x.c", "abcdef0123", "100644"},
       {"diff --git a/x.c b/x.c", "index 1234567..abcdef0 100644"},
       true,
       "a/x.c",
       "b/x.c"},
      {"added",
       {"n", "/dev/null", ".", ".", "n", "abcdef0123", "100755"},
       {"diff --git a/n b/n", "new file mode 100755", "index 0000000..abcdef0"},
       false,
       "/dev/null",
       "b/n"},
      {"deleted",
       {"d", "/tmp/1", "1234567890", "100644", "/dev/null", ".", "."},
       {"diff --git a/d b/d", "deleted file mode 100644",
        "index 1234567..0000000"},
       false,
       "a/d",
       "/dev/null"},
      {"mode only",
       {"run.sh", "/tmp/1", "1234567890", "100644", "/tmp/2", "1234567890",
        "100755"},
       {"diff --git a/run.sh b/run.sh", "old mode 100644", "new mode 100755"},
       false,
       "a/run.sh",
       "b/run.sh"},
      {"renamed, git's lines as given",
       {"old name", "/tmp/1", "1234567890", "100644", "/tmp/2", "abcdef0123",
        "100644", "new\nname",
        "similarity index 87%\nrename from old name\nrename to "
        "\"new\\nname\"\nindex 1234567..abcdef0 100644\n"},
       {"diff --git a/old name \"b/new\\nname\"", "similarity index 87%",
        "rename from old name", "rename to \"new\\nname\"",
        "index 1234567..abcdef0 100644"},
       false,
       "a/old name",
       "b/new\nname"},
      {"names quoted, a control character in git's lines shown",
       {"\"q\\\xc3\xa9", "/tmp/1", "1234567890", "100644", "/tmp/2",
        "abcdef0123", "100644", "\x1b", "rename to \x1b[2J\n"},
       {"diff --git \"a/\\\"q\\\\\\303\\251\" \"b/\\033\"", "rename to ^[[2J"},
       false,
       "a/\"q\\\xc3\xa9",
       "b/\x1b"},
  };
  for (const auto& c : kCases) {
    ExternalDiffCall call;
    // Stops the test on failure, since the checks below read what this fills in.
    ASSERT_TRUE(ReadExternalDiffCall(c.arguments, &call)) << c.what;
    GitHeader header = MakeGitHeader(call);
    EXPECT_EQ(c.lines, header.lines) << c.what;
    EXPECT_EQ(c.onlyWithReport, header.onlyWithReport) << c.what;
    EXPECT_EQ(c.labelA, LabelA(call)) << c.what;
    EXPECT_EQ(c.labelB, LabelB(call)) << c.what;
  }
  ExternalDiffCall call;
  EXPECT_FALSE(ReadExternalDiffCall({"a", "b"}, &call));
  // Eight is refused too: the new path and git's lines come together or not at all.
  EXPECT_FALSE(ReadExternalDiffCall(std::vector<std::string>(8, "x"), &call));
}

TEST(ExternalDiffTest, ProgramWords) {
  ExternalDiffCall call;
  // The old file "-" is relative and becomes "./-"; "/tmp/--help" is absolute and stays whole.
  ASSERT_TRUE(ReadExternalDiffCall(
      {"-", "-", "1", "100644", "/tmp/--help", "2", "100644"}, &call));
  static const struct {
    bool colour;
    std::vector<std::string> options;
    std::vector<std::string> words;
  } kCases[] = {
      {false, {}, {"./-", "/tmp/--help", "/COLOR:OFF", "/STATUS"}},
      {true,
       {"/M", "/C:OFF"},
       {"./-", "/tmp/--help", "/COLOR:ON", "/M", "/C:OFF", "/STATUS"}},
      // A patch holds every byte unless a rule of the user's says not.
      {false,
       {"/U"},
       {"./-", "/tmp/--help", "/COLOR:OFF", "/TRAILING:ON", "/WIDTH:0", "/U",
        "/STATUS"}},
      {false,
       {"/U", "/T:OFF"},
       {"./-", "/tmp/--help", "/COLOR:OFF", "/U", "/T:OFF", "/STATUS"}},
  };
  for (const auto& c : kCases) {
    // Compares whole lists, so the order of the words counts as well.
    EXPECT_EQ(c.words, ProgramWords(call, c.colour, c.options));
  }
}

}  // namespace
}  // namespace duotext
