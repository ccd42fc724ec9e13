// What a user reads in the verdict, run as a user runs the program:
// binary files compared byte for byte, a Ctrl-Z that is only an end where
// nothing but Ctrl-Z bytes follow, bare LFs in a CR LF file, characters
// rather than bytes under UTF-8, /WIDTH, the warning /QUIET gives, and
// caret lines under the columns shown.
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/program_runner.h"

namespace duotext {
namespace {

constexpr char kSeparator[] =
    "           ********************************************";
constexpr char kWarning140[] =
    "\n WARNING:  Some lines were longer than 140 characters.\n"
    "           They were not compared past that point.\n";

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

// The report after its six header lines.
std::string AfterHeader(const std::string& report) {
  size_t at = 0;
  for (int i = 0; i < 6 && at != std::string::npos; ++i) {
    at = report.find('\n', at);
    at = at == std::string::npos ? at : at + 1;
  }
  return at == std::string::npos ? report : report.substr(at);
}

// "count" lines of "make(i)", joined by "end".
template <typename Make>
std::string Numbered(int from, int to, const std::string& end, Make make) {
  std::string text;
  for (int i = from; i <= to; ++i) {
    text += make(i) + end;
  }
  return text;
}

class VerdictTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDirectory(); }
  void TearDown() override {
    EXPECT_EQ(0, system(("rm -rf '" + dir_ + "'").c_str()));
  }

  // Runs the program on "a" and "b" with "options" under "locale"; with
  // "pipeB", file b comes through a pipe as standard input.
  ProgramRun Run(const std::string& a, const std::string& b,
                 std::vector<std::string> options,
                 const std::string& locale = "C", bool pipeB = false) {
    WriteFileWithStamp(dir_ + "/a", a);
    WriteFileWithStamp(dir_ + "/b", b);
    return RunOnFiles(options, locale, pipeB);
  }

  // Writes file "name" of "size" bytes, byte i being "byteAt(i)", a piece
  // at a time: the tests hold no large file in memory, where every child
  // they start would count it as its own.
  template <typename ByteAt>
  void WriteLarge(const std::string& name, std::size_t size, ByteAt byteAt) {
    std::ofstream out(dir_ + "/" + name, std::ios::binary | std::ios::trunc);
    std::string piece;
    for (std::size_t at = 0; at < size; at += piece.size()) {
      piece.resize(std::min<std::size_t>(size - at, 1 << 16));
      for (std::size_t i = 0; i < piece.size(); ++i) {
        piece[i] = byteAt(at + i);
      }
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
  }

  // Runs the program on the files a and b as they stand, as Run does, with
  // "environment" added.
  ProgramRun RunOnFiles(std::vector<std::string> options,
                        const std::string& locale = "C", bool pipeB = false,
                        const std::vector<std::string>& environment = {}) {
    ProgramCall call;
    call.directory = dir_;
    call.cleanEnvironment = true;
    call.environment = {"PATH=/usr/bin:/bin", "TZ=UTC", "LC_ALL=" + locale};
    call.environment.insert(call.environment.end(), environment.begin(),
                            environment.end());
    if (pipeB) {
      // The shell's pipe: what cat writes, the program reads as it comes.
      call.program = "/bin/sh";
      std::string words;
      for (const std::string& option : options) {
        words += " '" + option + "'";
      }
      call.words = {"-c", "cat b | '" DUOTEXT_BINARY "' a -" + words};
      return RunBuiltProgram(call);
    }
    call.words = {"a", "b"};
    call.words.insert(call.words.end(), options.begin(), options.end());
    return RunBuiltProgram(call);
  }

  std::string dir_;
};

// The pairs that looked equal, or read as nonsense, and what the report
// says of them now.
TEST_F(VerdictTest, PairsThatUsedToLookEqual) {
  // An executable: a NUL in its first bytes, a Ctrl-Z at 3656, two bytes
  // changed at 100000 in the copy.
  std::string program(200000, '\0');
  for (size_t i = 0; i < program.size(); ++i) {
    program[i] = static_cast<char>((i * 7919) % 251);
  }
  program.replace(0, 4,
                  "\x7f"
                  "ELF");
  program[3656] = '\x1a';
  std::string changed = program;
  changed.replace(100000, 2, std::string("\0\1", 2));
  // CR LF lines 1 to 1000, then LF lines 1 to 100; the copy with line
  // 1090 changed.
  auto crlf = [](int i) { return std::to_string(i) + "\r"; };
  auto plain = [](int i) { return std::to_string(i); };
  std::string m1 =
      Numbered(1, 1000, "\n", crlf) + Numbered(1, 100, "\n", plain);
  std::string m2 = m1;
  m2.replace(m2.rfind("\n90\n") + 1, 2, "ninety");
  std::string e100;
  std::string kanji60;
  for (int i = 0; i < 100; ++i) {
    e100 += "\xc3\xa9";
  }
  for (int i = 0; i < 60; ++i) {
    kanji60 += "\xe6\x97\xa5";
  }
  const struct {
    const char* what;
    std::string a;
    std::string b;
    std::vector<std::string> options;
    std::string locale;
    std::string expected;
    int status;
  } kCases[] = {
      {"binaries",
       program,
       changed,
       {},
       "C",
       Lines({" Binary files differ at byte 100001."}),
       0},
      {"binaries, /QUIET", program, changed, {"/QUIET"}, "C", "", 1},
      {"an LF tail", m1, m2, {"/QUIET"}, "C", "", 1},
      {"an LF tail, the report",
       m1,
       m2,
       {},
       "C",
       Lines({kSeparator, " mismatch:    filea, Line 1090   not equal to   ",
              " fileb, Line 1090:", "", "   a 1090  90", "",
              "   b 1090  ninety", ""}),
       0},
      {"UTF-8 characters, not bytes",
       e100 + "A\n",
       e100 + "B\n",
       {"/QUIET"},
       "C.UTF-8",
       "",
       1},
      {"a line never cut inside a character",
       "A" + kanji60 + "\n",
       "B" + kanji60 + "\n",
       {"/M"},
       "C.UTF-8",
       Lines({kSeparator,
              " mismatch:    filea, Line 1 (before eof)   not equal to   ",
              " fileb, Line 1 (before eof):", "", "   a    1  A" + kanji60,
              "   b    1  B" + kanji60, "           ^" + std::string(120, ' '),
              ""}),
       0},
  };
  for (const auto& c : kCases) {
    ProgramRun run = Run(c.a, c.b, c.options, c.locale);
    EXPECT_EQ(c.status, run.status) << c.what;
    EXPECT_EQ(c.expected, AfterHeader(run.out)) << c.what;
    EXPECT_EQ("", run.err) << c.what;
  }
}

// The cut at 140 characters under a UTF-8 locale and under C: a listed
// line ends after a whole character, or in the C locale after the 140th
// byte, and the warning counts the same characters.
TEST_F(VerdictTest, CutUnderEachLocale) {
  const std::string x138(138, 'x');
  const struct {
    const char* what;
    std::string tail;  // after the first 139 characters
    std::string locale;
    std::string listed;  // what is listed of it
    bool warned;
  } kCases[] = {
      {"a two-byte character", "\xc3\xa9z", "C.UTF-8", "\xc3\xa9", true},
      {"a three-byte character", "\xe6\x97\xa5z", "C.UTF-8", "\xe6\x97\xa5",
       true},
      {"a four-byte character", "\xf0\x9f\x98\x80z", "C.UTF-8",
       "\xf0\x9f\x98\x80", true},
      {"an invalid byte", "\xff\xa9", "C.UTF-8", "\xff", true},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "C.UTF-8", "\xf4", true},
      {"139 characters", "", "C.UTF-8", "", false},
      {"a two-byte character in C", "\xc3\xa9z", "C", "\xc3", true},
      {"a four-byte character in C", "\xf0\x9f\x98\x80z", "C", "\xf0", true},
  };
  for (const auto& c : kCases) {
    // 139 characters, then the tail; the first character differs, so
    // both lines are listed, each cut.
    const std::string a = "a" + x138 + c.tail;
    const std::string b = "b" + x138 + c.tail;
    ProgramRun run = Run(a + "\n", b + "\n", {}, c.locale);
    EXPECT_NE(std::string::npos,
              run.out.find("   a    1  a" + x138 + c.listed + "\n"))
        << c.what << "\n"
        << run.out;
    EXPECT_NE(std::string::npos,
              run.out.find("   b    1  b" + x138 + c.listed + "\n"))
        << c.what;
    EXPECT_EQ(c.warned, run.out.find("WARNING") != std::string::npos) << c.what;
  }
}

// Two CSV exports of 300-character rows with a change in column 200.
TEST_F(VerdictTest, WholeLinesAndTheQuietWarning) {
  auto row = [](int i) {
    std::string line = "row" + std::to_string(i) + ",";
    line += std::string(300 - line.size(), 'c');
    return line;
  };
  std::string a = Numbered(1, 50, "\n", row);
  std::string b = a;
  b[b.find("row20,") + 199] = 'X';
  const std::string quietWarning =
      " WARNING:  Some lines were longer than 140 characters.\n"
      "           They were not compared past that point.\n";
  const std::string rowA = row(20);
  const std::string rowB = b.substr(b.find("row20,"), 300);
  const std::string wholePair =
      Lines({kSeparator, " mismatch:    filea, Line 20   not equal to   ",
             " fileb, Line 20:", "", "   a   20  " + rowA, "",
             "   b   20  " + rowB, ""});
  const struct {
    const char* what;
    std::vector<std::string> options;
    std::string out;
    std::string err;
    int status;
  } kCases[] = {
      {"cut at 140", {}, Lines({" No Differences."}) + kWarning140, "", 0},
      {"/QUIET says its equal rests on cut lines",
       {"/QUIET"},
       "",
       quietWarning,
       0},
      {"/QUIET with /STATUS", {"/QUIET", "/S"}, "", quietWarning, 0},
      {"/STATUS alone",
       {"/S"},
       Lines({" No Differences."}) + kWarning140,
       "",
       0},
      {"whole lines", {"/WIDTH:0"}, wholePair, "", 0},
      {"whole lines, /QUIET", {"/W:0", "/QUIET"}, "", "", 1},
      {"300 characters", {"/W:300", "/QUIET"}, "", "", 1},
      {"199 characters, the change past them",
       {"/W:199", "/QUIET"},
       "",
       " WARNING:  Some lines were longer than 199 characters.\n"
       "           They were not compared past that point.\n",
       0},
  };
  for (const auto& c : kCases) {
    ProgramRun run = Run(a, b, c.options);
    EXPECT_EQ(c.status, run.status) << c.what;
    EXPECT_EQ(c.err, run.err) << c.what;
    EXPECT_EQ(c.out, AfterHeader(run.out)) << c.what;
  }
}

TEST_F(VerdictTest, BinaryFiles) {
  const std::string nul(1, '\0');
  const std::string at4095 = std::string(4095, 'x') + nul + "tail";
  const std::string at4096 = std::string(4096, 'x') + nul + "tail";
  auto differ = [](int n) {
    return Lines({" Binary files differ at byte " + std::to_string(n) + "."});
  };
  const std::string equal = Lines({" No Differences."});
  const struct {
    const char* what;
    std::string a;
    std::string b;
    std::vector<std::string> options;
    std::string expected;
    int status;
  } kCases[] = {
      {"a NUL at byte 0, equal", nul + "abc", nul + "abc", {}, equal, 0},
      {"equal, /STATUS", nul + "abc", nul + "abc", {"/STATUS"}, equal, 0},
      {"equal, /QUIET", nul + "abc", nul + "abc", {"/QUIET"}, "", 0},
      {"the first byte", nul + "abc", "b" + nul + "bc", {}, differ(1), 0},
      {"the first byte, /STATUS",
       nul + "abc",
       "b" + nul + "bc",
       {"/S"},
       differ(1),
       1},
      {"the first byte, /QUIET", nul + "abc", "b" + nul + "bc", {"/Q"}, "", 1},
      {"the last byte",
       at4095,
       at4095.substr(0, 4099) + "L",
       {},
       differ(4100),
       0},
      {"a prefix of the other", nul + "ab", nul + "abc", {}, differ(4), 0},
      {"the other a prefix", nul + "abc", nul + "a", {}, differ(3), 0},
      {"one binary, one text", "same\n", "same\n" + nul, {}, differ(6), 0},
      {"a NUL at byte 4095", at4095, at4095 + "\x1a", {}, differ(4101), 0},
      {"Ctrl-Z bytes count", nul + "a", nul + "a\x1a\x1a", {}, differ(3), 0},
      {"with /XRAY",
       nul,
       nul,
       {"/X"},
       equal + " Heap storage used: 0 bytes.   1073741824 bytes remaining. \n",
       0},
      {"an empty file", "", nul, {"/X", "/S"}, Lines({" Filea is Empty"}), 1},
      {"a NUL at byte 4096 is text",
       at4096,
       "y" + at4096.substr(1),
       {"/S"},
       Lines({kSeparator,
              " mismatch:    filea, Line 1 (before eof)   not equal to   ",
              " fileb, Line 1 (before eof):", "",
              "   a    1  " + std::string(140, 'x'), " *** eof ***", "",
              "   b    1  y" + std::string(139, 'x'), " *** eof ***", ""}) +
           kWarning140,
       1},
  };
  for (const auto& c : kCases) {
    for (bool pipeB : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (pipeB ? ", through a pipe" : ""));
      ProgramRun run = Run(c.a, c.b, c.options, "C", pipeB);
      EXPECT_EQ(c.status, run.status);
      EXPECT_EQ(c.expected, AfterHeader(run.out));
      EXPECT_EQ("", run.err);
    }
  }
}

// Identical binaries of some MiB, through a pipe too: the bytes are
// compared as they come, however the reads divide them.
TEST_F(VerdictTest, LargeBinaries) {
  constexpr std::size_t kSize = 5 << 20;
  auto byteAt = [](std::size_t i) {
    return i % 4093 == 0 ? static_cast<char>(i % 253) : '\0';
  };
  WriteLarge("a", kSize, byteAt);
  for (bool pipeB : {false, true}) {
    WriteLarge("b", kSize, byteAt);
    EXPECT_EQ(Lines({" No Differences."}),
              AfterHeader(RunOnFiles({}, "C", pipeB).out));
    WriteLarge("b", kSize, [&](std::size_t i) {
      return i + 1 == kSize ? '\x7f' : byteAt(i);
    });
    EXPECT_EQ(
        Lines({" Binary files differ at byte " + std::to_string(kSize) + "."}),
        AfterHeader(RunOnFiles({}, "C", pipeB).out));
  }
}

// File b's Ctrl-Z bytes, from a file and through a pipe.
TEST_F(VerdictTest, CtrlZ) {
  const std::string padding(5000, '\x1a');
  const std::string same = Lines({" No Differences."});
  const struct {
    const char* what;
    std::string a;
    std::string b;
    std::string expected;
  } kCases[] = {
      {"the end-of-file mark", "p\r\nq\r\n", "p\r\nq\r\n\x1a", same},
      {"padding past the first block", "p\nq\n", "p\r\nq\r\n" + padding, same},
      {"a Ctrl-Z in the middle is text", "p\r\nq\r\n", "p\r\n\x1a\r\nq\r\n",
       Lines({kSeparator,
              " extra text:  on fileb,  between lines 1 and 2 of filea", "",
              "   b    2  \x1a", ""})},
      {"padding that text follows is text", "p\nq\n", "p\n" + padding + "q\n",
       Lines({kSeparator,
              " mismatch:    filea, Line 2 (before eof)   not equal to   ",
              " fileb, Line 2 (before eof):", "", "   a    2  q",
              " *** eof ***", "", "   b    2  " + std::string(140, '\x1a'),
              " *** eof ***", ""}) +
           kWarning140},
  };
  for (const auto& c : kCases) {
    for (bool pipeB : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (pipeB ? ", through a pipe" : ""));
      ProgramRun run = Run(c.a, c.b, {}, "C", pipeB);
      EXPECT_EQ(c.expected, AfterHeader(run.out));
      EXPECT_EQ(0, run.status);
    }
  }
}

TEST_F(VerdictTest, WidthOption) {
  const std::string y141(141, 'y');
  const struct {
    const char* what;
    std::string a;
    std::string b;
    std::vector<std::string> options;
    std::string out;
    std::string err;
    int status;
  } kCases[] = {
      {"1",
       "ab\n",
       "ac\n",
       {"/W:1", "/X"},
       Lines({" No Differences.", "",
              " WARNING:  Some lines were longer than 1 characters.",
              "           They were not compared past that point.",
              " Heap storage used: 14 bytes.   1073741810 bytes remaining. "}),
       "",
       0},
      {"140 by default",
       y141 + "1\n",
       y141 + "2\n",
       {"/X"},
       Lines({" No Differences."}) + kWarning140 +
           " Heap storage used: 292 bytes.   1073741532 bytes remaining. \n",
       "",
       0},
      {"141",
       y141 + "1\n",
       y141 + "2\n",
       {"/WIDTH:141", "/QUIET"},
       "",
       " WARNING:  Some lines were longer than 141 characters.\n"
       "           They were not compared past that point.\n",
       0},
      {"32767", "x\n", "x\n", {"/W:32767"}, Lines({" No Differences."}), "", 0},
      {"32768 is refused",
       "x\n",
       "x\n",
       {"/W:32768"},
       "",
       "Parameters: Illegal numeric option: /WIDTH:32768\n",
       2},
      {"-1 is refused",
       "x\n",
       "x\n",
       {"/W:-1"},
       "",
       "Parameters: Illegal numeric option: /WIDTH:-1\n",
       2},
      {"a word is refused",
       "x\n",
       "x\n",
       {"/W:all"},
       "",
       "Parameters: Illegal numeric option: /WIDTH:all\n",
       2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    WriteFileWithStamp(dir_ + "/a", c.a);
    WriteFileWithStamp(dir_ + "/b", c.b);
    ProgramCall call;
    call.directory = dir_;
    call.words = {"a", "b"};
    call.words.insert(call.words.end(), c.options.begin(), c.options.end());
    ProgramRun run = RunBuiltProgram(call);
    EXPECT_EQ(c.status, run.status);
    EXPECT_EQ(c.out, AfterHeader(run.out));
    EXPECT_EQ(c.err, run.err);
  }
}

// Lines of 1 MiB, whole: compared to their ends, counted in the heap
// with their length, and too long for a heap of 1 MiB.
TEST_F(VerdictTest, WholeLinesOfAMebibyte) {
  constexpr std::size_t kMiB = 1 << 20;
  auto line = [&](const char* end) {
    return [=](std::size_t i) { return i < kMiB ? 'm' : end[i - kMiB]; };
  };
  WriteLarge("a", kMiB + 2, line("1\n"));
  WriteLarge("b", kMiB + 2, line("2\n"));
  EXPECT_EQ(1, RunOnFiles({"/W:0", "/Q"}).status);
  EXPECT_EQ(0, RunOnFiles({"/Q"}).status);
  WriteLarge("b", kMiB + 2, line("1\n"));
  EXPECT_EQ(Lines({" No Differences.",
                   " Heap storage used: 2097166 bytes.   "
                   "1071644658 bytes remaining. "}),
            AfterHeader(RunOnFiles({"/W:0", "/X"}).out));
  ProgramRun tooLong = RunOnFiles({"/W:0"}, "C", false, {"DUOTEXT_HEAP=1M"});
  EXPECT_EQ(2, tooLong.status);
  EXPECT_EQ(Lines({" Run out of Heap storage. DUOTEXT aborted. "}),
            AfterHeader(tooLong.out));
}

// Caret lines stand under the columns a terminal shows, into a file too.
TEST_F(VerdictTest, CaretLines) {
  auto pair = [](const std::string& a, const std::string& b,
                 const std::string& carets) {
    return Lines({kSeparator,
                  " mismatch:    filea, Line 1 (before eof)   not equal to   ",
                  " fileb, Line 1 (before eof):", "", "   a    1  " + a,
                  "   b    1  " + b, carets, ""});
  };
  const std::string kanji = "\xe6\xbc\xa2";
  const struct {
    const char* what;
    std::string a;
    std::string b;
    std::string locale;
    std::string expected;
  } kCases[] = {
      {"a tab against a letter", "p\t", "\tqq", "C",
       pair("p\t", "\tqq", "           ^    ^^")},
      {"tabs to one stop", "a\tx", "ab\tx", "C",
       pair("a\tx", "ab\tx", "            ^    ")},
      {"a tab against blanks", "a\tx", "a    x", "C",
       pair("a\tx", "a    x", "            ^^^^ ")},
      {"wide characters", kanji + "x", "x" + kanji, "C.UTF-8",
       pair(kanji + "x", "x" + kanji, "           ^^^")},
  };
  for (const auto& c : kCases) {
    ProgramRun run = Run(c.a + "\n", c.b + "\n", {"/M"}, c.locale);
    EXPECT_EQ(c.expected, AfterHeader(run.out)) << c.what;
  }
}

// A marked pair past line 99,999: both numbers in one width, the caret
// line's indent with them.
TEST_F(VerdictTest, MarkedPairAtLineOneHundredThousand) {
  auto s = [](int) { return std::string("s"); };
  std::string same = Numbered(1, 99998, "\n", s);
  std::string tail = "t\nt\nt\nt\nt\nt\n";
  ProgramRun run =
      Run(same + "p\tx\n" + tail, "new\n" + same + "p\ty\n" + tail, {"/M"});
  EXPECT_NE(std::string::npos,
            run.out.find(Lines({"   a 99999  p\tx", "   b100000  p\ty",
                                "             \t^", ""})))
      << run.out;
  std::string a = Numbered(1, 123455, "\n", s) + "p\tq\n";
  ProgramRun far = Run(a, Numbered(1, 123455, "\n", s) + "p\tr\n", {"/M"});
  EXPECT_NE(std::string::npos,
            far.out.find(Lines(
                {"   a123456  p\tq", "   b123456  p\tr", "             \t^"})))
      << far.out;
}

}  // namespace
}  // namespace duotext
