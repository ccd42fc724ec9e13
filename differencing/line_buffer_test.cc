#include "differencing/line_buffer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "differencing/compared_form.h"
#include "differencing/comparison.h"
#include "differencing/run_state.h"
#include "platform/record_heap.h"
#include "platform/report_output.h"
#include "testing/compare_text.h"
#include "testing/memory_file.h"

namespace duotext {
namespace {

void OpenFileA(const std::string& bytes) {
  ResetEngine();
  BindInputFd(&fileA.input, MemoryFile(bytes), "a.txt");
  OpenLineBuffer(&fileA);
  fileA.letter = 'a';
}

std::string TextOf(const LineNode* node) {
  return std::string(node->text, node->length);
}

TEST(ReadLineTest, TruncationStrippingAndTheLongLineFlag) {
  static const struct {
    std::string line;
    bool strip;
    std::string expected;
    bool long_line;
  } kCases[] = {
      {"ab  ", true, "ab", false},
      {"ab  ", false, "ab  ", false},
      {std::string(32, ' '), true, "", false},
      {"ab\t", true, "ab\t", false},
      {std::string(139, 'x'), true, std::string(139, 'x'), false},
      {std::string(140, 'x'), true, std::string(140, 'x'), true},
      {std::string(200, 'x'), true, std::string(140, 'x'), true},
      // Blanks are removed after the cut, and the flag goes by the length
      // as read.
      {std::string(130, 'x') + std::string(20, ' ') + "y", true,
       std::string(130, 'x'), true},
      {std::string(130, 'x') + std::string(10, ' '), true,
       std::string(130, 'x'), true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    OpenFileA(c.line + "\r\nnext\r\n");
    runState.stripTrailingBlanks = c.strip;
    AdvanceCursor(&fileA);
    ASSERT_NE(nullptr, fileA.cursor);
    EXPECT_EQ(c.expected, TextOf(fileA.cursor));
    EXPECT_EQ(c.long_line, runState.longLineSeen);
    AdvanceCursor(&fileA);
    EXPECT_EQ("next", TextOf(fileA.cursor));
    EXPECT_EQ(c.long_line, runState.longLineSeen);  // never cleared
  }
}

// The cut at the width never falls inside a character: under a
// multi-byte set a valid UTF-8 sequence is one character, any other byte
// one, and the long-line flag counts the same characters; in the C locale
// a byte is a character.
TEST(ReadLineTest, CutAtCharacters) {
  const std::string x139(139, 'x');
  const std::string e = "\xc3\xa9";
  std::string e100;
  for (int i = 0; i < 100; ++i) {
    e100 += e;
  }
  static const struct {
    const char* name;
    std::string line;
    CharacterSet set;
    std::string expected;
    bool longLine;
  } kCases[] = {
      {"a two-byte character across the width", x139 + e + "z",
       CharacterSet::MultiByte, x139 + e, true},
      {"a three-byte one", x139 + "\xe6\x97\xa5z", CharacterSet::MultiByte,
       x139 + "\xe6\x97\xa5", true},
      {"a four-byte one", x139 + "\xf0\x9f\x98\x80z", CharacterSet::MultiByte,
       x139 + "\xf0\x9f\x98\x80", true},
      {"the same in the C locale", x139 + e + "z", CharacterSet::Bytes,
       x139 + "\xc3", true},
      {"101 characters of 201 bytes", e100 + "A", CharacterSet::MultiByte,
       e100 + "A", false},
      {"an invalid byte is one character", x139 + "\xff\xa9",
       CharacterSet::MultiByte, x139 + "\xff", true},
      {"past U+10FFFF, four characters", x139 + "\xf4\x90\x80\x80",
       CharacterSet::MultiByte, x139 + "\xf4", true},
      {"a lead byte without its continuation", x139 + "\xe6\x97",
       CharacterSet::MultiByte, x139 + "\xe6", true},
      {"a sequence cut by the line end", std::string(138, 'x') + "\xe6\x97",
       CharacterSet::MultiByte, std::string(138, 'x') + "\xe6\x97", true},
      {"139 characters", std::string(138, 'x') + e, CharacterSet::MultiByte,
       std::string(138, 'x') + e, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    OpenFileA(c.line + "\nnext\n");
    runState.characterSet = c.set;
    AdvanceCursor(&fileA);
    EXPECT_EQ(c.expected, TextOf(fileA.cursor));
    EXPECT_EQ(c.longLine, runState.longLineSeen);
  }
}

// A record counts 6 bytes and its text's room: the width, or with whole
// lines its text's stored length. The first lines of both files have
// room in their text rings whatever their length.
TEST(ReadLineTest, WidthAndWholeLines) {
  const std::string mib(1 << 20, 'm');
  static const struct {
    int width;
    std::string line;
    bool strip;
    std::string expected;
    bool longLine;
    int64_t counted;
  } kCases[] = {
      {1, "ab", true, "a", true, 7},
      {1, "", true, "", false, 7},
      {140, std::string(141, 'y'), true, std::string(140, 'y'), true, 146},
      {141, std::string(141, 'y'), true, std::string(141, 'y'), true, 147},
      {141, std::string(140, 'y'), true, std::string(140, 'y'), false, 147},
      {32767, mib, true, mib.substr(0, 32767), true, 32773},
      {0, mib, true, mib, false, 6 + (1 << 20)},
      {0, "ab   ", true, "ab", false, 8},
      {0, "ab   ", false, "ab   ", false, 11},
      {0, "", true, "", false, 6},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.width) + " " + c.line.substr(0, 10));
    ResetEngine();
    BindInputFd(&fileA.input, MemoryFile("\n" + c.line + "\n"), "a.txt");
    BindInputFd(&fileB.input, MemoryFile(c.line + "\nb\n"), "b.txt");
    runState.comparedWidth = c.width;
    runState.stripTrailingBlanks = c.strip;
    OpenBothFiles();
    AdvanceCursor(&fileA);
    AdvanceCursor(&fileB);
    AdvanceCursor(&fileA);
    EXPECT_EQ("", TextOf(fileA.head));
    EXPECT_EQ(c.expected, TextOf(fileA.cursor));
    EXPECT_EQ(c.expected, TextOf(fileB.cursor));
    EXPECT_EQ(c.longLine, runState.longLineSeen);
    int64_t first = 6 + c.width;
    EXPECT_EQ(first + 2 * c.counted, runState.heapAtStart - LargestFreeBlock());
  }
}

// With whole lines, a released record takes a longer line by growing its
// room; the heap counts the growth, and runs out where it cannot give it.
TEST(HeapTest, WholeLinesGrowReleasedRecords) {
  // Records of 7 and 7 bytes, then the first one grown by 3 for "cccc":
  // with 4 bytes left that is possible, with 3 not.
  OpenFileA("a\nb\ncccc\n");
  runState.comparedWidth = 0;
  SetHeapCapacity(7 + 7 + 4);
  for (int i = 0; i < 3; ++i) {
    AdvanceCursor(&fileA);
    ReleaseLines(&fileA);
  }
  EXPECT_EQ("cccc", TextOf(fileA.cursor));
  EXPECT_EQ(2, RecordsTaken());
  EXPECT_EQ(1, LargestFreeBlock());
  EXPECT_EXIT(
      {
        OpenFileA("a\nb\ncccc\n");
        runState.comparedWidth = 0;
        SetHeapCapacity(7 + 7 + 3);
        SetReportFd(2);
        for (int i = 0; i < 3; ++i) {
          AdvanceCursor(&fileA);
          ReleaseLines(&fileA);
        }
      },
      testing::ExitedWithCode(2),
      "^ Run out of Heap storage. DUOTEXT aborted. \n$");
}

// Lines of every length up to five words, of bytes of every value: read
// from a buffer that ends with the line, the hash is the one of the same
// bytes with other bytes after them, so no byte past a line counts (and
// none is read, as the sanitizer build sees).
TEST(LineHashTest, OnlyTheLinesBytesCount) {
  uint32_t seed = 12345;
  for (std::size_t length = 0; length <= 40; ++length) {
    for (int round = 0; round < 20; ++round) {
      std::string text(length, '\0');
      for (char& c : text) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 23);
      }
      std::vector<char> exact(text.begin(), text.end());
      const std::string padded = text + "padding!";
      EXPECT_EQ(LineHash(padded.data(), length),
                LineHash(exact.data(), exact.size()))
          << "length " << length;
    }
  }
}

TEST(OpenLineBufferTest, EmptyInputs) {
  // Nothing but Ctrl-Z bytes is no text; a Ctrl-Z that text follows is
  // text. Two literals: in one, the hex escape would take "abc" in.
  static const char* const kCases[] = {"", "\x1a", "\x1a\x1a\x1a"};
  for (const char* bytes : kCases) {
    OpenFileA(bytes);
    EXPECT_TRUE(fileA.endOfInput);
    EXPECT_EQ(nullptr, fileA.head);
    EXPECT_EQ(0, fileA.cursorLine);
  }
  for (const char* bytes : {"x", ("\x1a"
                                  "abc\r\n")}) {
    OpenFileA(bytes);
    EXPECT_FALSE(fileA.endOfInput);
  }
}

TEST(AdvanceCursorTest, RunsOffTheEndAndStaysThere) {
  OpenFileA("p\r\nq");
  AdvanceCursor(&fileA);
  EXPECT_EQ(1, fileA.cursorLine);
  EXPECT_FALSE(fileA.endOfInput);
  AdvanceCursor(&fileA);
  EXPECT_EQ("q", TextOf(fileA.cursor));
  EXPECT_TRUE(fileA.endOfInput);
  EXPECT_FALSE(runState.endReached);

  AdvanceCursor(&fileA);
  EXPECT_EQ(nullptr, fileA.cursor);
  EXPECT_EQ(3, fileA.cursorLine);
  EXPECT_EQ(2, fileA.tailLine);
  EXPECT_TRUE(runState.endReached);
  EXPECT_TRUE(AtEnd(&fileA));

  runState.endReached = false;
  AdvanceCursor(&fileA);
  EXPECT_EQ(3, fileA.cursorLine);
  EXPECT_TRUE(runState.endReached);
}

TEST(ReleaseLinesTest, CursorOnHeadAndPastTheEnd) {
  OpenFileA("p\r\nq\r\n");
  AdvanceCursor(&fileA);
  ReleaseLines(&fileA);
  EXPECT_EQ(nullptr, freeNodes);
  EXPECT_EQ(1, fileA.headLine);

  AdvanceCursor(&fileA);
  AdvanceCursor(&fileA);
  ReleaseLines(&fileA);
  EXPECT_EQ(nullptr, fileA.head);
  EXPECT_EQ(nullptr, fileA.tail);
  EXPECT_EQ(3, fileA.headLine);
  EXPECT_EQ(3, fileA.tailLine);
  EXPECT_NE(nullptr, freeNodes);

  EXPECT_EQ(1, RewindCursor(&fileA));
  EXPECT_EQ(nullptr, fileA.cursor);
  EXPECT_EQ(3, fileA.cursorLine);
}

TEST(RewindCursorTest, CountsPositionsAndRecomputesEndFromBothFiles) {
  OpenFileA("p\r\nq\r\nr\r\n");
  BindInputFd(&fileB.input, MemoryFile("x\r\n"), "b.txt");
  OpenLineBuffer(&fileB);
  AdvanceCursor(&fileA);
  AdvanceCursor(&fileA);
  AdvanceCursor(&fileA);
  runState.endReached = true;
  EXPECT_EQ(3, RewindCursor(&fileA));
  EXPECT_EQ(fileA.head, fileA.cursor);
  EXPECT_EQ(1, fileA.cursorLine);
  EXPECT_EQ(3, fileA.tailLine);  // the lines stay buffered
  EXPECT_FALSE(runState.endReached);

  // File b at its end sets the flag, whichever file is rewound.
  AdvanceCursor(&fileB);
  AdvanceCursor(&fileB);
  EXPECT_TRUE(AtEnd(&fileB));
  runState.endReached = false;
  EXPECT_EQ(1, RewindCursor(&fileA));
  EXPECT_TRUE(runState.endReached);
}

TEST(FreeNodesTest, RecordsComeBackNewestFirst) {
  OpenFileA("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n");
  LineNode* records[4];
  for (LineNode*& record : records) {
    AdvanceCursor(&fileA);
    record = fileA.cursor;
  }
  ReleaseLines(&fileA);  // lines 1, 2, 3, in that order
  EXPECT_EQ(records[2], freeNodes);
  AdvanceCursor(&fileA);
  EXPECT_EQ(records[2], fileA.cursor);
  EXPECT_EQ("5", TextOf(fileA.cursor));
  AdvanceCursor(&fileA);
  EXPECT_EQ(records[1], fileA.cursor);
  EXPECT_EQ("6", TextOf(fileA.cursor));
  EXPECT_EQ(4, RecordsTaken());
}

TEST(HeapTest, NoHeapTestWhileRecordsWait) {
  // Room for two records only: once two are released, a file of any
  // length can be walked with them.
  OpenFileA("1\r\n2\r\n3\r\n4\r\n5\r\n");
  SetHeapCapacity(2 * 146 + 1);
  AdvanceCursor(&fileA);
  AdvanceCursor(&fileA);
  EXPECT_EQ(1, LargestFreeBlock());
  ReleaseLines(&fileA);
  for (int line = 3; line <= 5; ++line) {
    AdvanceCursor(&fileA);
    ReleaseLines(&fileA);
    EXPECT_EQ(line, fileA.cursorLine);
  }
  EXPECT_EQ(2, RecordsTaken());
}

TEST(HeapTest, ExhaustionStopsWithStatusTwo) {
  EXPECT_EXIT(
      {
        OpenFileA("1\r\n2\r\n3\r\n");
        SetHeapCapacity(2 * 146 + 146);
        SetReportFd(2);
        AdvanceCursor(&fileA);
        AdvanceCursor(&fileA);
        AdvanceCursor(&fileA);
      },
      testing::ExitedWithCode(2),
      "^ Run out of Heap storage. DUOTEXT aborted. \n$");
}

TEST(OpenLineBufferTest, OpenFailuresStopWithTheErrorNumber) {
  EXPECT_EXIT(
      {
        SetReportFd(2);
        BindInput(&fileA.input, "/nonexistent/old.txt");
        OpenLineBuffer(&fileA);
      },
      testing::ExitedWithCode(2),
      "^ I/O error 2: No such file or directory: /nonexistent/old.txt\n$");
  EXPECT_EXIT(
      {
        SetReportFd(2);
        BindInput(&fileA.input, "/");
        OpenLineBuffer(&fileA);
      },
      testing::ExitedWithCode(21), "^ I/O error 21: Is a directory: /\n$");
}

// Reads the first "released" lines of file a, each released once the
// cursor has passed it, so that the texts wrap round the ring, then holds
// the lines up to "lines", so that it grows.
void ReleaseThenHold(int released, int lines) {
  for (int i = 0; i < released; ++i) {
    AdvanceCursor(&fileA);
    ReleaseLines(&fileA);
  }
  for (int i = released; i < lines; ++i) {
    AdvanceCursor(&fileA);
  }
}

// Lines of every length up to past the width, released for a while so
// that the texts wrap round the ring, then held, so that it grows, for
// some of the counts while the texts wrap, and grows again.
void HoldWrappedAndGrownTexts() {
  constexpr int kLines = 800;
  std::vector<std::string> lines;
  std::string bytes;
  for (int i = 0; i < kLines; ++i) {
    std::string line = std::to_string(i) + std::string(i * 7 % 160, 'x');
    bytes += line + "\r\n";
    lines.push_back(line.substr(0, 140));
  }
  for (int released = 0; released < 300; ++released) {
    SCOPED_TRACE(released);
    OpenFileA(bytes);
    ReleaseThenHold(released, kLines);
    int line = released == 0 ? 0 : released - 1;
    for (const LineNode* node = fileA.head; node != nullptr;
         node = node->next, ++line) {
      ASSERT_EQ(lines[line], TextOf(node)) << line;
    }
    ASSERT_EQ(kLines, line);
  }
}

// How a run keeps its lines, for the tests of the records' lengths.
struct Keeping {
  int width = 140;
  bool strip = true;
  KeptText kept = KeptText::Compared;
  bool noteHidden = false;
  bool lineEnds = false;  // compared with their line ends
  IgnoreRules rules;
};

// Opens "bytes" as file a, its lines kept as "keeping" says.
void OpenKept(const Keeping& keeping, const std::string& bytes) {
  ResetEngine();
  runState.comparedWidth = keeping.width;
  runState.stripTrailingBlanks = keeping.strip;
  runState.keptText = keeping.kept;
  runState.noteHiddenChanges = keeping.noteHidden;
  runState.compareLineEnds = keeping.lineEnds;
  runState.lfLineEndsOnly = keeping.kept == KeptText::WithLineEnd;
  std::string refused;
  std::string reason;
  ASSERT_TRUE(
      SetIgnoreRules(keeping.rules, CharacterSet::Bytes, &refused, &reason));
  BindInputFd(&fileA.input, MemoryFile(bytes), "a.txt");
  OpenLineBuffer(&fileA);
  fileA.letter = 'a';
}

Keeping Caseless(Keeping keeping) {
  keeping.rules.caseless = true;
  return keeping;
}

// What a record says of its line wherever the line stores more than its
// compared text, or its compared form is a copy: the compared text, the
// stored bytes, the form, the room counted, and whether the lengths went
// to a header. A plain line read later into the same record, once the
// first is released, shows that nothing of the header stays with it.
TEST(LineRecordTest, StoredBytesFormsAndRooms) {
  Keeping whole;
  whole.width = 0;
  Keeping hidden = whole;
  hidden.noteHidden = true;
  Keeping cut;
  cut.kept = KeptText::WholeText;
  cut.width = 3;
  Keeping beside = whole;
  beside.kept = KeptText::WholeText;
  Keeping patch = whole;
  patch.kept = KeptText::WithLineEnd;
  patch.strip = false;
  patch.lineEnds = true;
  Keeping patchCut = patch;
  patchCut.width = 140;
  patchCut.lineEnds = false;
  Keeping spaceRuns;
  spaceRuns.rules.spaceRuns = true;
  Keeping allSpace = whole;
  allSpace.strip = false;
  allSpace.rules.allSpace = true;
  static const struct {
    const char* name;
    Keeping keeping;
    std::string line;
    std::string compared;
    std::string stored;
    std::string form;
    uint32_t room;
    bool header;
  } kCases[] = {
      {"a plain line", Keeping(), "ab", "ab", "ab", "ab", 140, false},
      {"trailing blanks kept after the cut", Keeping(), "ab  ", "ab", "ab  ",
       "ab", 140, true},
      {"kept blanks that count",
       [] {
         Keeping k;
         k.strip = false;
         return k;
       }(),
       "ab  ", "ab  ", "ab  ", "ab  ", 140, false},
      {"whole lines drop the blanks", whole, "ab  ", "ab", "ab", "ab", 2,
       false},
      {"whole lines noting hidden changes keep them", hidden, "ab  ", "ab",
       "ab  ", "ab", 4, true},
      {"whole text compared at a width", cut, "abcdef", "abc", "abcdef", "abc",
       6, true},
      {"whole text without its blanks", beside, "ab  ", "ab", "ab  ", "ab", 4,
       true},
      {"a line end compared", patch, "ab\r", "ab\r\n", "ab\r\n", "ab\r\n", 4,
       false},
      {"a line end kept, not compared", patchCut, "ab", "ab", "ab\n", "ab", 3,
       true},
      {"a form folded", Caseless(Keeping()), "AB", "AB", "AB", "ab", 280, true},
      {"a form the rule leaves alone", Caseless(Keeping()), "ab", "ab", "ab",
       "ab", 280, false},
      {"a folded form after kept blanks", Caseless(Keeping()), "AB  ", "AB",
       "AB  ", "ab", 280, true},
      {"a folded form of a whole line", Caseless(whole), "ABC", "ABC", "ABC",
       "abc", 6, true},
      {"a folded form with its line end", Caseless(patch), "AB", "AB\n", "AB\n",
       "ab\n", 6, true},
      {"a folded form after a kept line end", Caseless(patchCut), "AB", "AB",
       "AB\n", "ab", 6, true},
      {"runs of blanks made one", spaceRuns, "a  b", "a  b", "a  b", "a b", 280,
       true},
      {"a form left empty", allSpace, " \t ", " \t ", " \t ", "", 6, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    OpenKept(c.keeping, c.line + "\ny\nx\n");
    AdvanceCursor(&fileA);
    const LineNode* node = fileA.cursor;
    EXPECT_EQ(c.compared, TextOf(node));
    EXPECT_EQ(c.stored, std::string(node->text, Stored(node)));
    EXPECT_EQ(c.form, FormOf(node));
    EXPECT_EQ(c.form.size(), FormLength(node));
    EXPECT_EQ(c.room, Room(node));
    EXPECT_EQ(c.header, HasLineHeader(node));
    AdvanceCursor(&fileA);
    ReleaseLines(&fileA);
    AdvanceCursor(&fileA);
    ASSERT_EQ(node, fileA.cursor);
    const std::string x = c.keeping.kept == KeptText::WithLineEnd ? "x\n" : "x";
    EXPECT_EQ(c.compared.ends_with('\n') ? x : "x", TextOf(node));
    EXPECT_EQ(x, std::string(node->text, Stored(node)));
    EXPECT_EQ(c.compared.ends_with('\n') ? x : "x", FormOf(node));
    EXPECT_EQ(c.room, Room(node));
  }
}

// Lines with headers before their texts, and lines without, wrapped round
// the ring and held while it grows: every held line keeps its bytes and
// form, the first line of a wrapped ring its header too.
TEST(TextRingTest, HeadersSurviveWrappingAndGrowth) {
  constexpr int kLines = 600;
  std::vector<std::string> lines;
  std::string bytes;
  for (int i = 0; i < kLines; ++i) {
    std::string line = std::to_string(i);
    if (i % 3 != 0) {
      line += i % 2 == 0 ? "Up" : "down";
    }
    line += std::string(i * 7 % 150, 'x') + std::string(i % 5, ' ');
    bytes += line + "\n";
    lines.push_back(line);
  }
  for (int released = 0; released < 200; ++released) {
    SCOPED_TRACE(released);
    OpenKept(Caseless(Keeping()), bytes);
    ReleaseThenHold(released, kLines);
    int line = released == 0 ? 0 : released - 1;
    for (const LineNode* node = fileA.head; node != nullptr;
         node = node->next, ++line) {
      std::string stored = lines[line].substr(0, 140);
      std::string form = stored.substr(0, stored.find_last_not_of(' ') + 1);
      for (char& ch : form) {
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      }
      ASSERT_EQ(stored, std::string(node->text, Stored(node))) << line;
      ASSERT_EQ(form, FormOf(node)) << line;
    }
    ASSERT_EQ(kLines, line);
  }
}

// A line with a header that lands right after the first line of a ring
// that wrapped, then heads the held lines while they fill the ring: the
// next line fits before it only if its header is not taken for live
// bytes. For one count of lines before it, the first line is the one that
// wraps; its lengths put the header at each offset near a line's room in
// the ring.
TEST(TextRingTest, TheHeadsHeaderIsLive) {
  for (int before = 30; before <= 45; ++before) {
    for (int length = 128; length <= 140; ++length) {
      SCOPED_TRACE(std::to_string(before) + " " + std::to_string(length));
      std::string bytes;
      for (int i = 0; i < before; ++i) {
        bytes += std::string(100, 'f') + "\n";
      }
      bytes += std::string(static_cast<std::size_t>(length), 'p') + " \n";
      bytes += "q  \n";
      // Held lines fill the whole room of a record: 140 bytes kept.
      constexpr int kHeld = 60;
      std::vector<std::string> held;
      for (int i = 0; i < kHeld; ++i) {
        std::string line = std::to_string(i);
        line += std::string(139 - line.size(), 'h') + " ";
        held.push_back(line);
        bytes += line + " \n";
      }
      OpenFileA(bytes);
      ReleaseThenHold(before + 2, before + 2 + kHeld);
      const LineNode* node = fileA.head;
      ASSERT_EQ("q  ", std::string(node->text, Stored(node)));
      ASSERT_EQ("q", FormOf(node));
      for (int i = 0; i < kHeld; ++i) {
        node = node->next;
        ASSERT_EQ(held[i], std::string(node->text, Stored(node)));
      }
    }
  }
}

TEST(TextRingTest, TextsSurviveWrappingAndGrowth) {
  HoldWrappedAndGrownTexts();
}

// Where the system reserves no span for a ring, its growths move the
// mapping and every text with it.
TEST(TextRingTest, TextsSurviveGrowthThatMovesTheRing) {
  EXPECT_EXIT(
      {
        ResetEngine();
        LimitAddressSpace(std::size_t{256} << 20);
        HoldWrappedAndGrownTexts();
        if (fileA.ring.reserved != fileA.ring.size) {
          std::exit(2);  // a span was reserved after all
        }
        std::exit(testing::Test::HasFailure() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}

// Opens "a" and "b" and walks both "steps" lines in step, releasing what
// the cursors leave, as the walk in step does.
void WalkPair(const std::string& a, const std::string& b, int steps) {
  OpenFileA(a);
  BindInputFd(&fileB.input, MemoryFile(b), "b.txt");
  OpenLineBuffer(&fileB);
  fileB.letter = 'b';
  for (int i = 0; i < steps; ++i) {
    AdvanceCursor(&fileA);
    AdvanceCursor(&fileB);
    ReleaseLines(&fileA);
    ReleaseLines(&fileB);
  }
}

TEST(SkipEqualStretchTest, PassesEqualLinesAsTheWalkWould) {
  const std::string longLine(150, 'l');
  static const struct {
    const char* name;
    std::string a;
    std::string b;
    int64_t passed;
    bool longLine;
    bool endOfInput;
    const char* nextA;  // the line the next advance reads, or null
    const char* nextB;
  } kCases[] = {
      {"up to the differing line", "p\nq\nr\ns\nX\n", "p\nq\nr\ns\nY\n", 2,
       false, false, "X", "Y"},
      {"a long line among them", "p\nq\n" + longLine + "\ns\nX\n",
       "p\nq\n" + longLine + "\ns\nY\n", 2, true, false, "X", "Y"},
      {"to the joint end", "p\nq\nr\ns\n", "p\nq\nr\ns\n", 2, false, true,
       nullptr, nullptr},
      {"equal lines of unequal bytes", "p\nq\nr  \ns\n", "p\nq\nr\ns\n", 0,
       false, false, "r", "r"},
      {"CR LF ends", "p\r\nq\r\nr\r\nX\r\n", "p\r\nq\r\nr\r\nY\r\n", 1, false,
       false, "X", "Y"},
      {"LF ends against CR LF ends", "p\nq\nr\nX\n", "p\r\nq\r\nr\r\nY\r\n", 1,
       false, false, "X", "Y"},
      {"LF ends against CR LF ends, to the joint end", "p\nq\nr\ns\n",
       "p\r\nq\r\nr\r\ns\r\n", 2, false, true, nullptr, nullptr},
      {"LF ends against CR ends alone", "p\nq\nr\nX\n", "p\rq\rr\rY\r", 0,
       false, false, "r", "r"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WalkPair(c.a, c.b, 2);
    ASSERT_EQ(2, fileA.cursorLine);
    EXPECT_EQ(c.passed, SkipEqualStretch());
    EXPECT_EQ(2 + c.passed, fileA.cursorLine);
    EXPECT_EQ(2 + c.passed, fileB.headLine);
    EXPECT_EQ(2 + c.passed, fileB.tailLine);
    EXPECT_EQ(c.longLine, runState.longLineSeen);
    EXPECT_EQ(c.endOfInput, fileA.endOfInput);
    EXPECT_EQ(c.endOfInput, fileB.endOfInput);
    EXPECT_EQ(4, RecordsTaken());
    AdvanceCursor(&fileA);
    AdvanceCursor(&fileB);
    if (c.nextA == nullptr) {
      EXPECT_EQ(nullptr, fileA.cursor);
      EXPECT_EQ(nullptr, fileB.cursor);
      EXPECT_EQ(3 + c.passed, fileA.cursorLine);
      EXPECT_TRUE(runState.endReached);
    } else {
      EXPECT_EQ(c.nextA, TextOf(fileA.cursor));
      EXPECT_EQ(c.nextB, TextOf(fileB.cursor));
      EXPECT_EQ(3 + c.passed, fileB.cursorLine);
    }
  }
}

TEST(SkipEqualStretchTest, WaitsForTheSteadyState) {
  // Equal lines all along, so that inputs standing at different lines
  // still agree byte for byte.
  const std::string text = "p\nq\nr\nr\nr\nr\nr\n";
  // On line 1 no record waits on the free list: the walk's next step
  // takes two from the heap, which may run out there.
  WalkPair(text, text, 1);
  EXPECT_EQ(0, SkipEqualStretch());
  // A line read ahead by a search is walked line by line first: the
  // input stands after it, not after the cursor's line. (A spare record
  // keeps two on the free list.)
  static LineNode spare;
  WalkPair(text, text, 2);
  AdvanceCursor(&fileA);
  fileA.cursor = fileA.head;
  --fileA.cursorLine;
  spare.next = freeNodes;
  freeNodes = &spare;
  EXPECT_EQ(0, SkipEqualStretch());
  EXPECT_EQ(2, fileA.cursorLine);
  EXPECT_EQ(2, fileB.cursorLine);
}

}  // namespace
}  // namespace duotext
