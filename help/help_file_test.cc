// The help file that ships with the program must read as the viewer reads
// it: CR LF line ends, pages that fit the screen, balanced highlights.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "help/help_viewer.h"

namespace duotext {
namespace {

std::string ShippedHelp() {
  std::ifstream in(DUOTEXT_HELP_SOURCE, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file's lines, split at CR LF.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find("\r\n"); end != std::string::npos;
       end = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  if (start < text.size()) {
    lines.push_back(text.substr(start));
  }
  return lines;
}

TEST(HelpFileTest, EveryLineEndsWithCrLf) {
  std::string text = ShippedHelp();
  ASSERT_FALSE(text.empty());
  ASSERT_EQ("\r\n", text.substr(text.size() - 2));
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\r') {
      EXPECT_EQ('\n', text[at + 1]) << "a bare CR at byte " << at;
    } else if (text[at] == '\n') {
      EXPECT_EQ('\r', text[at - 1]) << "a bare LF at byte " << at;
    }
  }
}

TEST(HelpFileTest, FitsTheViewer) {
  std::vector<std::string> lines = Lines(ShippedHelp());
  EXPECT_LE(lines.size(), static_cast<size_t>(kHelpLines));
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(".PA", lines.back()) << "the last page would end the viewer";
  int pageLines = 0;
  int switches = 0;
  int page = 1;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    EXPECT_LE(line.size(), static_cast<size_t>(kHelpLineWidth))
        << "line " << i + 1;
    // After the viewer's indent of five, a line fits a window of 80
    // columns, where it would otherwise be cut.
    EXPECT_LE(line.size() - std::count(line.begin(), line.end(), '\x02'), 75u)
        << "line " << i + 1;
    for (char c : line) {
      if (c == 2) {
        ++switches;
      } else {
        EXPECT_TRUE(c >= 32 && c < 127) << "a control or 8-bit character "
                                        << "on line " << i + 1;
      }
    }
    bool pageEnds = line == ".PA" || i + 1 == lines.size();
    if (line != ".PA") {
      ++pageLines;
    }
    if (pageEnds) {
      EXPECT_LE(pageLines, 24) << "page " << page;
      EXPECT_EQ(0, switches % 2) << "a highlight left on, page " << page;
      pageLines = 0;
      switches = 0;
      ++page;
    }
  }
  EXPECT_GT(page, 2) << "the help has several pages";
}

TEST(HelpFileTest, HighlightsTheOptionNames) {
  std::string text = ShippedHelp();
  for (const char* option : {"LINES", "MARK", "TRAILING", "XRAY", "STATUS",
                             "QUIET", "COLOR", "WIDTH"}) {
    EXPECT_NE(std::string::npos, text.find(std::string("\x02/") + option))
        << option;
  }
}

}  // namespace
}  // namespace duotext
