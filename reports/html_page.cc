#include "reports/html_page.h"

#include <locale.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

#include "differencing/compared_form.h"
#include "platform/report_output.h"
#include "reports/caret_line.h"
#include "reports/designed_report.h"
#include "reports/line_pairing.h"
#include "reports/side_by_side.h"
#include "support/characters.h"
#include "support/digest.h"
#include "support/terminal_text.h"

namespace duotext {
namespace {

constexpr std::string_view kVersion = DUOTEXT_VERSION;

// The page is UTF-8 whatever the locale: its lines are laid out, and
// their characters told apart, as UTF-8, with the widths of C.UTF-8.
constexpr CharacterSet kPageSet = CharacterSet::MultiByte;

// While one lives, character widths are those of C.UTF-8 (where the
// system has it), not the locale's, which may be the C locale's.
class Utf8Widths {
 public:
  Utf8Widths() {
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (utf8 != nullptr) {
      before_ = uselocale(utf8);
    }
  }
  ~Utf8Widths() {
    if (before_ != nullptr) {
      uselocale(before_);
    }
  }
  Utf8Widths(const Utf8Widths&) = delete;
  Utf8Widths& operator=(const Utf8Widths&) = delete;

 private:
  locale_t before_ = nullptr;
};

// How a text is escaped: in the content of an element, each visible form
// in an element of its own; in a title, where no element can stand, as
// text alone.
enum class Escape { kContent, kTitle };

void AppendVisibleForm(std::string* out, std::string_view form, Escape escape) {
  if (escape == Escape::kTitle) {
    *out += form;
    return;
  }
  *out += "<span class=c>";
  *out += form;
  *out += "</span>";
}

void AppendHexByte(std::string* out, unsigned code, Escape escape) {
  static const char kHex[] = "0123456789abcdef";
  std::string form = "\\x";
  form += kHex[code >> 4 & 0xF];
  form += kHex[code & 0xF];
  AppendVisibleForm(out, form, escape);
}

void AppendPageText(std::string_view text, bool keepTab, std::string* out,
                    Escape escape = Escape::kContent) {
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      unsigned code = 0;
      std::size_t length = Utf8SequenceLength(text.substr(at), &code);
      if (length == 0) {
        AppendHexByte(out, c, escape);  // no part of a valid character
        ++at;
      } else if (code <= 0x9F) {
        AppendHexByte(out, code, escape);  // a C1 control
        at += length;
      } else {
        out->append(text.substr(at, length));
        at += length;
      }
      continue;
    }
    ++at;
    switch (c) {
      case '<':
        *out += "&lt;";
        continue;
      case '>':
        *out += "&gt;";
        continue;
      case '&':
        *out += "&amp;";
        continue;
      case '"':
        *out += "&quot;";
        continue;
      case '\'':
        *out += "&#39;";
        continue;
    }
    if (c == '\t' && keepTab) {
      *out += '\t';
    } else if (c < 0x20 || c == 0x7F) {
      const char form[] = {'^', static_cast<char>(c ^ 0x40)};
      AppendVisibleForm(out, std::string_view(form, 2), escape);
    } else {
      *out += static_cast<char>(c);
    }
  }
}

// "text" for the page's title: escaped, with no element in it.
std::string TitleText(std::string_view text) {
  std::string out;
  AppendPageText(text, false, &out, Escape::kTitle);
  return out;
}

std::string Plural(int64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHighBits = 0x8080808080808080;

// A byte of "word" is 0 (or, after one that is, possibly another).
uint64_t ZeroByte(uint64_t word) { return (word - kOnes) & ~word & kHighBits; }

// True when a byte of "text" may need more than itself in the page: one
// that is escaped, shown in a visible form, or starts a character that
// may be (tabs included, though they stand as they are). Eight bytes a
// step, as the page passes every line through it.
bool MayNeedEscape(std::string_view text) {
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    uint64_t found =
        (word & kHighBits) | ((word - 0x20 * kOnes) & ~word & kHighBits) |
        ZeroByte(word ^ 0x7F * kOnes) | ZeroByte(word ^ '<' * kOnes) |
        ZeroByte(word ^ '>' * kOnes) | ZeroByte(word ^ '&' * kOnes) |
        ZeroByte(word ^ '"' * kOnes) | ZeroByte(word ^ '\'' * kOnes);
    if (found != 0) {
      return true;
    }
  }
  for (; at < text.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c >= 0x7F || c == '<' || c == '>' || c == '&' || c == '"' ||
        c == '\'') {
      return true;
    }
  }
  return false;
}

// Writes the line "text" as the page shows it, tabs kept.
void ReportPageText(std::string_view text) {
  if (MayNeedEscape(text)) {
    ReportText(PageText(text, true));
  } else {
    ReportText(text);
  }
}

// Writes the cell of a line's number. Rows are written with the end tags
// HTML lets a table leave out, and nothing between their cells, so that
// no cell holds more than its text.
void WriteNumberCell(int64_t number) {
  ReportText("<td>");
  ReportNumber(number);
}

}  // namespace

std::string PageText(std::string_view text, bool keepTab) {
  std::string out;
  out.reserve(text.size());
  AppendPageText(text, keepTab, &out);
  return out;
}

std::string MarkedPageText(std::string_view text, std::string_view other,
                           bool first) {
  std::string out;
  bool inMark = false;
  auto mark = [&](bool on) {
    if (on != inMark) {
      out += on ? "<u>" : "</u>";
      inMark = on;
    }
  };
  if (!FormsDiffer() && !MayNeedEscape(text) && !MayNeedEscape(other)) {
    // Every byte compared as it stands, and a byte is a character and a
    // column.
    for (std::size_t i = 0; i < text.size(); ++i) {
      mark(i >= other.size() || text[i] != other[i]);
      AppendPageText(text.substr(i, 1), true, &out);
    }
    mark(false);
    return out;
  }
  Utf8Widths widths;
  const std::vector<ScreenColumn> laid = LayOutColumns(text, kPageSet, true, 0);
  const std::vector<bool> differs =
      first ? DifferingColumns(text, other, kPageSet, true)
            : DifferingColumns(other, text, kPageSet, false);
  std::size_t covered = 0;
  for (std::size_t i = 0; i < laid.size();) {
    // The columns of one character: a tab's up to its stop, or those of
    // one character with its combining marks.
    std::size_t end = i + 1;
    while (end < laid.size() &&
           (laid[i].tab ? laid[end].tab && !laid[end].tabStart
                        : !laid[end].tab && laid[end].start == laid[i].start &&
                              laid[end].offset > 0)) {
      ++end;
    }
    bool marked = false;
    for (std::size_t j = i; j < end && j < differs.size(); ++j) {
      marked = marked || differs[j];
    }
    if (laid[i].tab) {
      mark(marked);
      out += '\t';
      covered = text.find('\t', covered) + 1;
    } else {
      if (laid[i].start > covered) {
        mark(false);
        AppendPageText(text.substr(covered, laid[i].start - covered), true,
                       &out);
      }
      mark(marked);
      AppendPageText(text.substr(laid[i].start, laid[i].length), true, &out);
      covered = laid[i].start + laid[i].length;
    }
    i = end;
  }
  mark(false);
  if (covered < text.size()) {
    AppendPageText(text.substr(covered), true, &out);
  }
  return out;
}

std::string PagePolicy() {
  return "default-src 'none'; script-src " + CspHashSource(PageScript()) +
         "; style-src " + CspHashSource(PageStyle()) +
         "; base-uri 'none'; form-action 'none'";
}

HtmlPage::HtmlPage(ReportSettings settings) : settings_(std::move(settings)) {}

namespace {

// The page from its start to the header's list of facts: the policy, the
// title naming both inputs, the style and the heading.
std::string PageHead(const InputName& a, const InputName& b) {
  std::string head =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
      PagePolicy() +
      "\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, "
      "initial-scale=1\">\n"
      "<meta name=\"referrer\" content=\"no-referrer\">\n"
      "<meta name=\"color-scheme\" content=\"light dark\">\n"
      "<title>duotext: " +
      TitleText(a.shown) + " and " + TitleText(b.shown) + "</title>\n<style>";
  head += PageStyle();
  head += "</style>\n</head>\n<body>\n<header>\n<h1>duotext <span>v.";
  head += kVersion;
  head += "</span></h1>\n<dl>\n";
  return head;
}

// The header's facts: both inputs with their stamps, the criterion, the
// rules, the run's time and where the summary is.
std::string HeaderFacts(const ReportSettings& settings, const InputName& a,
                        const InputName& b) {
  const std::string nameA = PageText(a.shown, false);
  const std::string nameB = PageText(b.shown, false);
  std::string head;
  auto item = [&head](std::string_view term, std::string_view html) {
    head += "<dt>";
    head += term;
    head += "</dt><dd>";
    head += html;
    head += "</dd>\n";
  };
  auto file = [](const std::string& name, const InputName& input) {
    std::string html = "<span class=\"name\">" + name + "</span>";
    if (!input.stamp.empty()) {
      html += " (" + PageText(input.stamp, false) + ")";
    }
    return html;
  };
  item("Filea", file(nameA, a));
  item("Fileb", file(nameB, b));
  item("Match criterion",
       settings.matchCriterion > 0
           ? Plural(settings.matchCriterion, "line", "lines")
           : std::string("none: only the end of both files ends a "
                         "difference"));
  std::string rules = settings.comparedWidth == 0
                          ? std::string("whole lines compared")
                          : "lines compared over their first " +
                                std::to_string(settings.comparedWidth) +
                                " characters";
  rules += settings.stripTrailingBlanks ? "; trailing blanks removed"
                                        : "; trailing blanks count";
  rules += "; case counts; shown as UTF-8, tabs at every 8th column";
  item("Rules", rules);
  item("At", PageText(settings.runStampText, false));
  item("Summary",
       "<span id=\"sum\"><a href=\"#summary\">at the end of the "
       "page</a></span>");
  return head;
}

}  // namespace

void HtmlPage::StartReport(const ReportInputs& inputs) {
  emptyA_ = inputs.emptyA;
  emptyB_ = inputs.emptyB;
  const InputName a = PatchName(*inputs.a, settings_.labels.a);
  const InputName b = PatchName(*inputs.b, settings_.labels.b);
  std::string head = PageHead(a, b) + HeaderFacts(settings_, a, b);
  head +=
      "</dl>\n<nav aria-label=\"View\">\n<fieldset><legend>View</legend>\n"
      "<input type=\"radio\" name=\"view\" id=\"vs\" checked><label "
      "for=\"vs\">Side by side</label>\n"
      "<input type=\"radio\" name=\"view\" id=\"vu\"><label "
      "for=\"vu\">Unified</label>\n</fieldset>\n"
      "<button type=\"button\" id=\"fold\" hidden>Show the equal "
      "lines</button>\n"
      "<p id=\"keys\" hidden>Keys: <kbd>n</kbd> or <kbd>j</kbd> the next "
      "block, <kbd>p</kbd> or <kbd>k</kbd> the previous one</p>\n"
      "</nav>\n</header>\n<main>\n";
  ReportText(head);
  BeginFileSection();
  if (emptyA_ && emptyB_) {
    // Nothing is compared, and no end of the report follows.
    EndReport(EqualStretch(), RunOutcome());
  }
}

void HtmlPage::BeginFileSection() {
  ReportText("<section class=\"f\" id=\"f1\" aria-label=\"The blocks\">\n");
}

void HtmlPage::EndFileSection() { ReportText("</section>\n"); }

void HtmlPage::WriteBinaryDifference(uint64_t at) {
  binaryAt_ = at;
  ReportText("<p class=\"bin\">Binary files differ at byte " +
             std::to_string(at) + ".</p>\n");
}

void HtmlPage::WriteStretch(const EqualStretch& stretch, bool blockAfter) {
  if (stretch.count == 0) {
    return;
  }
  // As the side-by-side view shows it; a block's neighbours only.
  const auto [head, tail, left] =
      ShowStretch(stretch.count, blockSeen_, blockAfter);
  const std::string count = Plural(stretch.count, "equal line", "equal lines");
  if (left == stretch.count) {
    // No block stands next to it: nothing of it is in the page.
    ReportText("<p class=\"q\">" + count + " (none in this page)</p>\n");
    return;
  }
  std::string out = "<details open><summary>" + count;
  if (left > 0) {
    out += " (" + std::to_string(stretch.count - left) + " shown)";
  }
  out += "</summary><table>";
  ReportText(out);
  // A row of equal lines has no marker: its cells stand in their columns.
  auto show = [&](int64_t i) {
    const LinePair* pair = stretch.Pair(i);
    ReportText("<tr>");
    WriteNumberCell(stretch.firstA + i);
    ReportText("<td>");
    ReportPageText(ShownText(pair->a, settings_.stripTrailingBlanks));
    WriteNumberCell(stretch.firstB + i);
    ReportText("<td>");
    ReportPageText(ShownText(pair->b, settings_.stripTrailingBlanks));
  };
  for (int64_t i = 0; i < head; ++i) {
    show(i);
  }
  if (left > 0 && head > 0 && tail > 0) {
    ReportText("<tr class=h><td>");
  }
  for (int64_t i = stretch.count - tail; i < stretch.count; ++i) {
    show(i);
  }
  ReportText("</table></details>\n");
}

namespace {

// One row of "block" in the page's table: a pair with the characters
// its lines differ in marked, or a line alone with its marker.
void WriteBlockRow(const Block& block, const BlockRow& row,
                   bool stripTrailingBlanks) {
  const std::string_view textA =
      row.a == nullptr ? std::string_view()
                       : ShownText(TextOf(row.a), stripTrailingBlanks);
  const std::string_view textB =
      row.b == nullptr ? std::string_view()
                       : ShownText(TextOf(row.b), stripTrailingBlanks);
  if (row.b == nullptr) {
    ReportText("<tr>");
    WriteNumberCell(block.a.firstLine + row.indexA);
    ReportText("<td class=o>");
    ReportPageText(textA);
    ReportText("<td>&lt;<td><td class=x>");
  } else if (row.a == nullptr) {
    ReportText("<tr><td><td class=x><td>&gt;");
    WriteNumberCell(block.b.firstLine + row.indexB);
    ReportText("<td class=o>");
    ReportPageText(textB);
  } else {
    ReportText("<tr>");
    WriteNumberCell(block.a.firstLine + row.indexA);
    ReportText("<td>");
    ReportText(MarkedPageText(textA, textB, true));
    ReportText("<td>|");
    WriteNumberCell(block.b.firstLine + row.indexB);
    ReportText("<td>");
    ReportText(MarkedPageText(textB, textA, false));
  }
}

}  // namespace

void HtmlPage::WriteBlock(const Block& block) {
  if (block.ignored) {
    // Lines the search left out are no difference: they stand where they
    // are, unmarked, as equal lines stand, each beside nothing.
    WriteStretch(*block.before, false);
    blockSeen_ = false;
    ReportText("<details open><summary>" +
               Plural(block.a.lineCount + block.b.lineCount, "ignored line",
                      "ignored lines") +
               "</summary><table>");
    // In the rows the side-by-side view gives them, with no marker.
    BlockRows rows(block, settings_.stripTrailingBlanks);
    for (BlockRow row; rows.Next(&row);) {
      ReportText("<tr>");
      for (const auto& [node, index, first] :
           {std::tuple{row.a, row.indexA, block.a.firstLine},
            std::tuple{row.b, row.indexB, block.b.firstLine}}) {
        if (node == nullptr) {
          ReportText("<td><td>");
          continue;
        }
        WriteNumberCell(first + index);
        ReportText("<td>");
        ReportPageText(ShownText(TextOf(node), settings_.stripTrailingBlanks));
      }
    }
    ReportText("</table></details>\n");
    return;
  }
  WriteStretch(*block.before, true);
  blockSeen_ = true;
  ++counts_.blocks;
  counts_.linesA += block.a.lineCount;
  counts_.linesB += block.b.lineCount;
  const std::string id = "b" + std::to_string(counts_.blocks);
  std::string heading;
  if (block.a.lineCount == 0 || block.b.lineCount == 0) {
    const bool inA = block.a.lineCount > 0;
    heading = std::string("extra text: on file") + (inA ? 'a' : 'b') + "," +
              ExtraTextPlace(inA ? block.b : block.a);
  } else {
    heading = "mismatch: filea, " + BlockRangeText(block.a) +
              " not equal to fileb, " + BlockRangeText(block.b);
  }
  ReportText("<h2 class=k id=" + id + "><a href=#" + id + ">#" +
             std::to_string(counts_.blocks) + "</a> " + heading +
             "</h2><table>");
  BlockRows rows(block, settings_.stripTrailingBlanks);
  for (BlockRow row; rows.Next(&row);) {
    WriteBlockRow(block, row, settings_.stripTrailingBlanks);
  }
  ReportText("</table>\n");
}

void HtmlPage::EndReport(const EqualStretch& after, const RunOutcome& outcome) {
  WriteStretch(after, false);
  EndFileSection();
  ReportText("</main>\n");
  WriteSummary(outcome);
  EndPage();
}

void HtmlPage::WriteSummary(const RunOutcome& outcome) {
  std::string summary;
  if (emptyA_) {
    summary += "Filea is Empty. ";
  }
  if (emptyB_) {
    summary += "Fileb is Empty. ";
  }
  if (binaryAt_ != 0) {
    summary += "Binary files differ at byte " + std::to_string(binaryAt_) + ".";
  } else if (counts_.blocks > 0) {
    summary += Plural(counts_.blocks, "block", "blocks") + ": " +
               Plural(counts_.linesA, "line", "lines") + " of filea and " +
               Plural(counts_.linesB, "line", "lines") + " of fileb differ.";
  } else if (!(emptyA_ && emptyB_)) {
    summary += "No Differences.";
  }
  if (outcome.longLineSeen) {
    summary += " WARNING: Some lines were longer than " +
               std::to_string(settings_.comparedWidth) +
               " characters. They were not compared past that point.";
  }
  while (!summary.empty() && summary.back() == ' ') {
    summary.pop_back();
  }
  ReportText(
      "<footer>\n<h2 id=\"summary\">Summary</h2>\n<p id=\"summary-text\">" +
      summary + "</p>\n</footer>\n");
}

void HtmlPage::EndPage() {
  ReportText("<script>");
  ReportText(PageScript());
  ReportText("</script>\n</body>\n</html>\n");
}

}  // namespace duotext
