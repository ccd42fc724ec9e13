#include "reports/html_page.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "support/digest.h"
#include "testing/compare_text.h"

namespace duotext {
namespace {

// Every byte a compared line or a name can hold, and what the page makes
// of it: references for what HTML reads as markup, the terminal's visible
// forms for control characters, "\xHH" for bytes of no valid character.
TEST(PageTextTest, EscapesEveryByteThatIsNoText) {
  static const struct {
    const char* what;
    std::string text;
    bool keepTab;
    std::string expected;
  } kCases[] = {
      {"plain", "int main(void) {", true, "int main(void) {"},
      {"a script", "<script>alert(1)</script>", true,
       "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"an attribute's quotes", "\"><img src=x onerror='a'>", true,
       "&quot;&gt;&lt;img src=x onerror=&#39;a&#39;&gt;"},
      {"a reference", "&amp; &#60;", true, "&amp;amp; &amp;#60;"},
      {"a tab kept", "a\tb", true, "a\tb"},
      {"a tab of a name", "a\tb", false, "a<span class=c>^I</span>b"},
      {"escape and DEL", "\x1b[2J\x7f", true,
       "<span class=c>^[</span>[2J<span class=c>^?</span>"},
      {"NUL and CR", std::string("a\0b\r", 4), true,
       "a<span class=c>^@</span>b<span class=c>^M</span>"},
      {"C1 in UTF-8", "a\xc2\x9b", true, "a<span class=c>\\x9b</span>"},
      {"a stray C1 byte", "a\x9b", true, "a<span class=c>\\x9b</span>"},
      {"a byte of no character", "caf\xe9", true,
       "caf<span class=c>\\xe9</span>"},
      {"an overlong form", "\xc0\xaf", true,
       "<span class=c>\\xc0</span><span class=c>\\xaf</span>"},
      {"a surrogate", "\xed\xa0\x80", true,
       "<span class=c>\\xed</span><span class=c>\\xa0</span>"
       "<span class=c>\\x80</span>"},
      {"a sequence cut short", "\xe6\xbc", true,
       "<span class=c>\\xe6</span><span class=c>\\xbc</span>"},
      {"valid UTF-8", "caf\xc3\xa9 \xe6\xbc\xa2 \xf0\x9f\x98\x80", true,
       "caf\xc3\xa9 \xe6\xbc\xa2 \xf0\x9f\x98\x80"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.expected, PageText(c.text, c.keepTab)) << c.what;
  }
}

// The characters of a pair marked by the caret rule, whatever the
// locale: columns laid out as UTF-8, a character marked where any of its
// columns differs.
TEST(PageTextTest, MarksTheCharactersThatDiffer) {
  static const struct {
    const char* what;
    std::string a;
    std::string b;
    std::string markedA;
    std::string markedB;
  } kCases[] = {
      {"longer", "Butter", "Buttermilk", "Butter", "Butter<u>milk</u>"},
      {"inside", "Cheese", "Cheddar", "Che<u>ese</u>", "Che<u>ddar</u>"},
      {"equal", "same", "same", "same", "same"},
      {"one empty", "", "abc", "", "<u>abc</u>"},
      {"escaped inside a mark", "a<b", "a>b", "a<u>&lt;</u>b", "a<u>&gt;</u>b"},
      {"tabs from one column", "p\t", "\tqq", "<u>p</u>\t", "<u>\tqq</u>"},
      {"a tab against a character", "a\tx", "ab\tx", "a<u>\t</u>x",
       "a<u>b</u>\tx"},
      {"wide characters", "\xe6\x97\xa5\xe8\xaa\x9e",
       "\xe6\x97\xa5\xe4\xba\xba", "\xe6\x97\xa5<u>\xe8\xaa\x9e</u>",
       "\xe6\x97\xa5<u>\xe4\xba\xba</u>"},
      {"a combining mark with its character", "e\xcc\x81x", "ex",
       "<u>e\xcc\x81</u>x", "<u>e</u>x"},
      {"a byte of no character", "caf\xe9!", "caf\xc3\xa9!",
       "caf<u><span class=c>\\xe9</span></u>!", "caf<u>\xc3\xa9</u>!"},
      {"a control in its visible form", "a\x1b", "ab",
       "a<u><span class=c>^[</span></u>", "a<u>b</u>"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.markedA, MarkedPageText(c.a, c.b, true)) << c.what;
    EXPECT_EQ(c.markedB, MarkedPageText(c.b, c.a, false)) << c.what;
  }
}

std::string PageOf(std::string_view a, std::string_view b) {
  CompareSwitches switches;
  switches.html = true;
  switches.matchCriterion = 1;
  return CompareTexts(a, b, switches).report;
}

// The one text between "open" and "close" in "page"; fails the test
// unless there is exactly one.
std::string OnlyElement(const std::string& page, const std::string& open,
                        const std::string& close) {
  std::size_t start = page.find(open);
  EXPECT_NE(std::string::npos, start) << open;
  EXPECT_EQ(std::string::npos, page.find(open, start + 1)) << open;
  if (start == std::string::npos) {
    return "";
  }
  start += open.size();
  return page.substr(start, page.find(close, start) - start);
}

// The page's policy names its one style and its one script by their
// digests, and allows nothing else; what hostile lines hold stays text.
TEST(HtmlPageTest, PolicyNamesTheInlineStyleAndScript) {
  const std::string page =
      PageOf("same\n<script>alert(1)</script>\n</style><style>*{}\n",
             "same\n<img src=x onerror=alert(1)>\n</script><script>x()\n");
  const std::string style = OnlyElement(page, "<style>", "</style>");
  const std::string script = OnlyElement(page, "<script>", "</script>");
  EXPECT_EQ(PageStyle(), style);
  EXPECT_EQ(PageScript(), script);
  const std::string policy = OnlyElement(
      page, "<meta http-equiv=\"Content-Security-Policy\" content=\"", "\"");
  EXPECT_EQ("default-src 'none'; script-src " + CspHashSource(script) +
                "; style-src " + CspHashSource(style) +
                "; base-uri 'none'; form-action 'none'",
            policy);
  // Neither the script nor the style can end its own element early.
  EXPECT_EQ(std::string::npos, script.find("</"));
  EXPECT_EQ(std::string::npos, style.find("</"));
  // No tag of the page is any but its own, and none holds an event
  // handler or a source.
  static const std::set<std::string> kTags = {
      "!DOCTYPE", "html",    "head",    "meta",    "title",  "style", "body",
      "header",   "h1",      "span",    "dl",      "dt",     "dd",    "nav",
      "fieldset", "legend",  "input",   "label",   "button", "p",     "kbd",
      "main",     "section", "details", "summary", "table",  "tr",    "td",
      "h2",       "a",       "u",       "footer",  "script"};
  const std::regex tag("<(/?)([!A-Za-z0-9]+)([^>]*)>");
  const std::string body = page.substr(0, page.find("<script>")) +
                           page.substr(page.find("</script>"));
  const std::regex handlerOrSource("\\s(on[a-z]*|src|href=\"?[^\"#])",
                                   std::regex::icase);
  for (auto it = std::sregex_iterator(body.begin(), body.end(), tag);
       it != std::sregex_iterator(); ++it) {
    EXPECT_TRUE(kTags.count((*it)[2].str()) == 1) << it->str();
    const std::string attributes = (*it)[3].str();
    EXPECT_FALSE(std::regex_search(attributes, handlerOrSource)) << it->str();
  }
  const std::string text = std::regex_replace(page, std::regex("</?u>"), "");
  EXPECT_NE(std::string::npos,
            text.find("&lt;script&gt;alert(1)&lt;/script&gt;"));
  EXPECT_NE(std::string::npos, text.find("&lt;img src=x onerror=alert(1)&gt;"));
}

// The rows of the page's first block, each as its cells' texts.
std::string BlockRows(const std::string& page) {
  std::string table = OnlyElement(page, "</h2><table>", "</table>");
  std::string rows;
  for (std::size_t at = 0; (at = table.find("<t", at)) != std::string::npos;) {
    const bool row = table.compare(at, 3, "<tr") == 0;
    at = table.find('>', at) + 1;
    const std::size_t end = table.find("<t", at);
    rows += row ? "\n" : table.substr(at, end - at) + "|";
  }
  return rows;
}

// As side by side: a block whose sides differ in length pairs the lines
// that share the most, the others alone on file a's side first; sides of
// as many lines pair by position.
TEST(HtmlPageTest, UnevenBlocksPairByLikeness) {
  const struct {
    const char* what;
    const char* a;
    const char* b;
    const char* rows;
  } kCases[] = {
      {"the later line of b", "top\nalpha beta\nend\n",
       "top\nnew line\nalpha bet\nend\n",
       "\n||&gt;|2|new line|"
       "\n2|alpha bet<u>a</u>|||3|alpha bet|"},
      {"the earlier line of a", "top\nfirst one\nold\nend\n",
       "top\nfirst 1\nend\n",
       "\n2|first <u>one</u>|||2|first <u>1</u>|"
       "\n3|old|&lt;|||"},
      {"by position", "top\nab\nxx\nend\n", "top\nyy\nab!\nend\n",
       "\n2|<u>ab</u>|||2|<u>yy</u>|"
       "\n3|<u>xx</u>|||3|<u>ab!</u>|"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.rows, BlockRows(PageOf(c.a, c.b))) << c.what;
  }
}

// As side by side: of the equal lines between two blocks, three next to
// each are shown and the rest folded, unless the rest are one or two.
TEST(HtmlPageTest, ShortStretchesShownWhole) {
  for (int between : {7, 8, 9, 10}) {
    std::string lines;
    for (int i = 0; i < between; ++i) {
      lines += "line " + std::to_string(i) + "\n";
    }
    const std::string page =
        PageOf("old\n" + lines + "old\n", "new\n" + lines + "new\n");
    const std::string summary =
        OnlyElement(page, "<details open><summary>", "</summary>");
    EXPECT_EQ(std::to_string(between) + " equal lines" +
                  (between > 8 ? " (6 shown)" : ""),
              summary);
    EXPECT_EQ(between > 8, page.find("<tr class=h>") != std::string::npos)
        << between;
  }
}

// The page stands whole for every kind of pair, and ends once.
TEST(HtmlPageTest, WholePageForEveryPair) {
  static const struct {
    const char* what;
    std::string a;
    std::string b;
    const char* summary;
  } kCases[] = {
      {"equal", "x\n", "x\n", "No Differences."},
      {"both empty", "", "", "Filea is Empty. Fileb is Empty."},
      {"one empty", "", "x\n",
       "Filea is Empty. 1 block: 0 lines of filea and 1 line of fileb "
       "differ."},
      {"binary", std::string("\0a", 2), std::string("\0b", 2),
       "Binary files differ at byte 2."},
      {"two blocks", "a\nb\nc\nd\n", "A\nb\nc\nD\nE\n",
       "2 blocks: 2 lines of filea and 3 lines of fileb differ."},
  };
  for (const auto& c : kCases) {
    const std::string page = PageOf(c.a, c.b);
    EXPECT_EQ(0u, page.find("<!DOCTYPE html>\n")) << c.what;
    EXPECT_EQ(page.size() - 16, page.find("</body>\n</html>\n")) << c.what;
    EXPECT_EQ(c.summary, OnlyElement(page, "<p id=\"summary-text\">", "</p>"))
        << c.what;
  }
}

}  // namespace
}  // namespace duotext
