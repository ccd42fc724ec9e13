// The unified diff and the side-by-side view on the generated pairs of the
// differential test: both byte for byte as the model writes them, and the
// unified diff with its default rules (every byte of whole lines), spelled
// /U:n and diff's -U n alike, turned back into file b by patch and by git
// apply. Under rules of its own a form warns on standard error where the
// model finds lines that differ held equal.
//
//   FORMS_SEED=N   run the single case N and show it in full
//   FORMS_CASES=N  run the cases 1..N (default 2000)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testing/model.h"
#include "testing/program_runner.h"
#include "tests/differential/case_generator.h"
#include "tests/differential/parallel_cases.h"

namespace duotext {
namespace {

constexpr uint64_t kDefaultCases = 2000;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& bytes,
               time_t mtime) {
  std::ofstream(path, std::ios::binary) << bytes;
  struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

using Outcome = CaseOutcome;

// What a unified diff under the rules "o" gave writes on standard error
// when they held lines that differ equal.
std::string UnifiedWarning(const ModelOptions& o) {
  std::string rules = o.trailing ? "" : "/TRAILING:OFF";
  if (o.width > 0) {
    rules += (rules.empty() ? "" : " and ") + std::string("/WIDTH:") +
             std::to_string(o.width);
  }
  return " WARNING:  " + rules +
         " made lines that differ count as equal: the patch does not give "
         "fileb byte for byte.\n";
}

// The options that give the program the rules of "o" that change the
// compared forms: /I with its words, a /P for each pattern.
std::vector<std::string> RuleOptions(const ModelOptions& o) {
  std::vector<std::string> options;
  std::string words;
  for (const auto& [on, word] :
       {std::pair{o.ignoreCase, "CASE"}, std::pair{o.ignoreSpace, "SPACE"},
        std::pair{o.ignoreAllSpace, "ALLSPACE"},
        std::pair{o.ignoreBlankLines, "BLANKLINES"}}) {
    if (on) {
      words += (words.empty() ? "" : ",") + std::string(word);
    }
  }
  if (!words.empty()) {
    options.push_back("/I:" + words);
  }
  for (const std::string& pattern : o.patterns) {
    options.push_back("/P:" + pattern);
  }
  return options;
}

// The run of one form on the pair of "c", and what the model says of it.
struct FormRun {
  std::vector<std::string> args;
  std::vector<std::string> env;
  ModelOptions options;
  ModelResult model;
  std::string expected;
  ProgramRun run;
};

// Runs "duotext a b" with "extra" options in "dir" and the model beside it.
FormRun RunForm(const DiffCase& c, const std::string& dir,
                const std::vector<std::string>& extra, ModelOptions options,
                bool withHeap) {
  FormRun form;
  form.args = {"a", "b"};
  form.args.insert(form.args.end(), extra.begin(), extra.end());
  form.env = {std::string("LC_ALL=") + (options.utf8 ? "C.UTF-8" : "C"),
              "TZ=UTC", "PATH=/usr/bin:/bin"};
  if (withHeap && c.heapEnv) {
    form.env.push_back("DUOTEXT_HEAP=" + *c.heapEnv);
  } else {
    options.heapCapacity = 1073741824;
  }
  form.options = options;
  form.model = RunModel(c.bytesA, c.bytesB, options);
  form.expected = form.model.report;
  if (options.unified >= 0 && form.model.report.find("@@ ") == 0) {
    form.expected = ModelUnifiedHeader("a", ModelPreciseStamp(c.mtimeA, 0), "b",
                                       ModelPreciseStamp(c.mtimeB, 0)) +
                    form.model.report;
  }
  form.run = RunCommand(DUOTEXT_BINARY, form.args, form.env, dir, "/dev/null");
  return form;
}

std::string Describe(const FormRun& form) {
  std::string line;
  for (const std::string& word : form.env) {
    line += word + " ";
  }
  line += "duotext";
  for (const std::string& word : form.args) {
    line += " " + word;
  }
  return line + "\n  status " + std::to_string(form.run.status) +
         ", standard error " + Escaped(form.run.err) + "\n" +
         DescribeMismatch(form.expected, form.run.out);
}

Outcome RunCase(uint64_t seed, const std::string& base, bool verbose) {
  std::string dir = base + "/case" + std::to_string(seed);
  std::filesystem::create_directories(dir + "/sub");
  DiffCase c = GenerateCase(seed, dir);
  WriteFile(dir + "/a", c.bytesA, c.mtimeA);
  WriteFile(dir + "/b", c.bytesB, c.mtimeB);
  std::mt19937 random(static_cast<uint32_t>(seed));
  static const int kContexts[] = {0, 1, 3, 3, 5};
  const int context = kContexts[random() % 5];
  std::ostringstream failures;

  // The patch with the default rules: trailing blanks kept, whole lines.
  ModelOptions exact;
  exact.criterion = c.options.criterion;
  exact.trailing = true;
  exact.width = 0;
  exact.utf8 = c.options.utf8;
  exact.unified = context;
  const std::string criterion = "/L:" + std::to_string(c.options.criterion);
  FormRun patch = RunForm(c, dir, {"/U:" + std::to_string(context), criterion},
                          exact, false);
  // diff's spelling writes the same bytes, with diff's status.
  FormRun dashed = RunForm(
      c, dir,
      context == 3
          ? std::vector<std::string>{"-u", criterion}
          : std::vector<std::string>{"-U", std::to_string(context), criterion},
      exact, false);
  if (patch.run.out != patch.expected || patch.run.status != 0 ||
      !patch.run.err.empty()) {
    failures << "unified diff by default:\n" << Describe(patch);
  } else if (dashed.run.out != patch.run.out ||
             dashed.run.status != (patch.run.out.empty() ? 0 : 1) ||
             !dashed.run.err.empty()) {
    failures << "unified diff in diff's spelling:\n" << Describe(dashed);
  } else if (patch.run.out.starts_with("--- ")) {
    std::ofstream(dir + "/p", std::ios::binary) << patch.run.out;
    // patch turns a into b ...
    ProgramRun patched =
        RunCommand("/usr/bin/env", {"patch", "-s", "-o", "out", "a", "p"},
                   {"PATH=/usr/bin:/bin", "LC_ALL=C"}, dir, "/dev/null");
    if (patched.status != 0 || ReadFile(dir + "/out") != c.bytesB) {
      failures << "patch gave another file (status " << patched.status << ", "
               << Escaped(patched.out + patched.err)
               << "):\n  out: " << Escaped(ReadFile(dir + "/out")) << "\n";
    }
    // ... and so does git apply, on a copy of a named as in the headers.
    std::filesystem::create_directories(dir + "/tree");
    std::ofstream(dir + "/tree/f", std::ios::binary) << c.bytesA;
    ProgramCall labelled;
    labelled.words = {"a",       "b",   "-U",      std::to_string(context),
                      "--label", "a/f", "--label", "b/f",
                      criterion};
    labelled.directory = dir;
    labelled.stdoutPath = dir + "/tree/p";
    RunBuiltProgram(labelled);
    // Hunks without context are git apply's only on request.
    std::vector<std::string> apply = {"git", "apply", "--whitespace=nowarn",
                                      "p"};
    if (context == 0) {
      apply.insert(apply.begin() + 2, "--unidiff-zero");
    }
    ProgramRun applied =
        RunCommand("/usr/bin/env", apply,
                   {"PATH=/usr/bin:/bin", "LC_ALL=C", "HOME=" + dir},
                   dir + "/tree", "/dev/null");
    if (applied.status != 0 || ReadFile(dir + "/tree/f") != c.bytesB) {
      failures << "git apply gave another file (status " << applied.status
               << ", " << Escaped(applied.out + applied.err)
               << "):\n  f: " << Escaped(ReadFile(dir + "/tree/f")) << "\n";
    }
  }

  // Under the case's own switches: the unified diff, or the files side by
  // side at one of a few widths, as the model writes them.
  ModelOptions own = c.options;
  own.xray = false;
  std::vector<std::string> extra = {
      "/L:" + std::to_string(own.criterion), "/W:" + std::to_string(own.width),
      own.trailing ? "/T" : "/T:OFF", own.allText ? "/A" : "/A:OFF"};
  // The case's rules, which the exact patch above leaves out.
  for (const std::string& rule : RuleOptions(own)) {
    extra.push_back(rule);
  }
  static const int kWidths[] = {20, 40, 80, 161, 300};
  if (random() % 2 == 0) {
    own.unified = context;
    extra.push_back("/U:" + std::to_string(context));
  } else {
    own.beside = kWidths[random() % 5];
    extra.push_back("/B:" + std::to_string(own.beside));
  }
  FormRun form = RunForm(c, dir, extra, own, own.beside > 0);
  const ModelResult& model = form.model;
  // Heap exhaustion, like every stop of the program's own, is told on
  // standard error alone; an orderly end warns there where lines that
  // differ were held equal.
  std::string expectedErr =
      model.exitStatus == 2 ? " Run out of Heap storage. DUOTEXT aborted. \n"
                            : "";
  if (model.exitStatus == 0 && (model.hiddenByCut || model.hiddenByBlanks)) {
    expectedErr = own.unified >= 0
                      ? UnifiedWarning(own)
                      : ModelHiddenWarnings(model.hiddenByCut, own.width,
                                            model.hiddenByBlanks);
  }
  if (form.run.out != form.expected || form.run.status != model.exitStatus ||
      form.run.err != expectedErr) {
    failures << (own.unified >= 0 ? "unified diff:\n" : "side by side:\n")
             << Describe(form) << "  status expected " << model.exitStatus
             << ", standard error expected " << Escaped(expectedErr) << "\n";
  } else if (own.unified >= 0 && form.run.out.starts_with("--- ") &&
             (c.bytesA + c.bytesB).find_first_of("\r\x1a") ==
                 std::string::npos) {
    // Whatever the rules leave out, the patch applies to a. (Only the
    // exact patch keeps CR bytes and the Ctrl-Z bytes at a file's end, so
    // files with them stay out.)
    std::ofstream(dir + "/own", std::ios::binary) << form.run.out;
    ProgramRun patched = RunCommand(
        "/usr/bin/env", {"patch", "-s", "-f", "-o", "own.out", "a", "own"},
        {"PATH=/usr/bin:/bin", "LC_ALL=C"}, dir, "/dev/null");
    if (patched.status != 0) {
      failures << "patch refused the unified diff (status " << patched.status
               << ", " << Escaped(patched.out + patched.err) << ")\n";
    }
  }

  Outcome outcome;
  outcome.passed = failures.str().empty();
  if (!outcome.passed || verbose) {
    outcome.details = "seed " + std::to_string(seed) +
                      " (rerun: FORMS_SEED=" + std::to_string(seed) +
                      ")\n  in " + dir +
                      "\n  file a: " + Escaped(c.bytesA.substr(0, 2000)) +
                      "\n  file b: " + Escaped(c.bytesB.substr(0, 2000)) +
                      "\n" + failures.str();
  }
  if (outcome.passed) {
    std::filesystem::remove_all(dir);
  }
  return outcome;
}

// The rows of a side-by-side view, each as its line numbers and marker
// ("12 | 12"), and each fold as the lines it leaves out ("(7)"): what the
// page must show of every pair, whatever its markup.
using RowSkeleton = std::vector<std::string>;

// The skeleton of the model's side-by-side view at "width" under the C
// locale, where a byte is a column: each half's number in its first five
// columns, the marker in the column after the left half and a blank; a
// row that goes on with a wrapped line is none of the skeleton's.
RowSkeleton SkeletonOfBeside(const std::string& view, int width) {
  RowSkeleton rows;
  const std::size_t left = static_cast<std::size_t>((width - 3) / 2);
  std::istringstream lines(view);
  std::string row;
  std::getline(lines, row);  // the names
  auto number = [](const std::string& cell) {
    const std::size_t digit = cell.find_first_not_of(' ');
    return digit == std::string::npos ? std::string() : cell.substr(digit);
  };
  while (std::getline(lines, row)) {
    if (row.starts_with("      (")) {
      rows.push_back("(" + std::to_string(std::stoll(row.substr(7))) + ")");
    } else if (row.size() > left + 3) {
      const std::string numberA = number(row.substr(0, 5));
      const std::string numberB = number(row.substr(left + 3, 5));
      // A row that goes on with a line of the row above has no number.
      if (!numberA.empty() || !numberB.empty()) {
        rows.push_back(numberA + " " + row[left + 1] + " " + numberB);
      }
    }
  }
  return rows;
}

// A pair of a block as the page holds it: the lines' numbers and each
// cell's markup.
struct PagePair {
  int64_t a = 0;
  int64_t b = 0;
  std::string cellA;
  std::string cellB;
};

// The skeleton of a page: its folds, their rows, and its blocks' rows,
// read by plain search (a page may hold tables of many thousand rows);
// the blocks' pairs into "pairs".
RowSkeleton SkeletonOfPage(const std::string& page,
                           std::vector<PagePair>* pairs) {
  RowSkeleton rows;
  static const std::string kNone = "<p class=\"q\">";
  static const std::string kFold = "<details open><summary>";
  static const std::string kBlock = "<h2 class=k ";
  auto fold = [&rows](long long count) {
    rows.push_back("(" + std::to_string(count) + ")");
  };
  bool blockSeen = false;
  std::size_t at = 0;
  for (;;) {
    const std::size_t none = page.find(kNone, at);
    const std::size_t stretch = page.find(kFold, at);
    const std::size_t block = page.find(kBlock, at);
    const std::size_t next = std::min({none, stretch, block});
    if (next == std::string::npos) {
      break;
    }
    if (next == none) {
      fold(std::stoll(page.substr(none + kNone.size())));
      at = none + kNone.size();
      continue;
    }
    const bool isFold = next == stretch;
    long long left = 0;
    if (isFold) {
      const std::size_t start = stretch + kFold.size();
      const std::string summary =
          page.substr(start, page.find("</summary>", start) - start);
      const std::size_t shown = summary.find(" (");
      left = shown == std::string::npos
                 ? 0
                 : std::stoll(summary) - std::stoll(summary.substr(shown + 2));
    }
    const std::size_t open = page.find("<table>", next) + 7;
    const std::size_t close = page.find("</table>", open);
    const std::string table = page.substr(open, close - open);
    at = close;
    if (isFold && left > 0 && !blockSeen) {
      fold(left);
    }
    for (std::size_t row = table.find("<tr"); row != std::string::npos;) {
      const std::size_t end = table.find("<tr", row + 3);
      const std::string text = table.substr(row, end - row);
      row = end;
      if (text.starts_with("<tr class=h>")) {
        fold(left);
        continue;
      }
      // The cells after the row's own tag, each from its "<td".
      std::vector<std::string> cells;
      for (std::size_t cell = text.find("<td"); cell != std::string::npos;) {
        const std::size_t from = text.find('>', cell) + 1;
        const std::size_t to = text.find("<td", from);
        cells.push_back(text.substr(from, to - from));
        cell = to;
      }
      if (isFold && cells.size() == 4) {
        rows.push_back(cells[0] + "   " + cells[2]);
      } else if (!isFold && cells.size() == 5) {
        const std::string marker = cells[2] == "&lt;"   ? "<"
                                   : cells[2] == "&gt;" ? ">"
                                                        : cells[2];
        rows.push_back(cells[0] + " " + marker + " " + cells[3]);
        if (marker == "|") {
          pairs->push_back(PagePair{std::stoll(cells[0]), std::stoll(cells[3]),
                                    cells[1], cells[4]});
        }
      } else {
        rows.push_back("? " + text);
      }
    }
    if (isFold && left > 0 && blockSeen &&
        table.find("<tr class=h>") == std::string::npos) {
      fold(left);
    }
    blockSeen = blockSeen || !isFold;
  }
  return rows;
}

std::string Joined(const RowSkeleton& rows) {
  std::string text;
  for (const std::string& row : rows) {
    text += row + "\n";
  }
  return text;
}

// The text of a pair's cell with each run of marked characters in [ ]:
// the page's <u> elements, its references read back. Only for lines of
// printable ASCII, where the page has no other markup.
std::string MarkedCellText(const std::string& cell) {
  static const std::pair<std::string_view, char> kForms[] = {
      {"<u>", '['},   {"</u>", ']'},   {"&lt;", '<'},  {"&gt;", '>'},
      {"&amp;", '&'}, {"&quot;", '"'}, {"&#39;", '\''}};
  std::string text;
  for (std::size_t at = 0; at < cell.size();) {
    bool found = false;
    for (const auto& [form, c] : kForms) {
      if (cell.compare(at, form.size(), form) == 0) {
        text += c;
        at += form.size();
        found = true;
        break;
      }
    }
    if (!found) {
      text += cell[at++];
    }
  }
  return text;
}

// "line" with each run of the characters the model's caret line marks
// against "other" under the rules of "o" in [ ]: a byte a column, for lines
// of printable ASCII.
std::string ModelMarkedText(const std::string& line, const std::string& other,
                            bool first, const ModelOptions& o) {
  const std::string carets = first ? ModelComparedCarets(line, other, o, 0)
                                   : ModelComparedCarets(other, line, o, 0);
  std::string text;
  bool in = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const bool marked = i < carets.size() && carets[i] == '^';
    if (marked != in) {
      text += marked ? '[' : ']';
      in = marked;
    }
    text += line[i];
  }
  return in ? text + "]" : text;
}

bool PrintableAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c >= 0x20 && c < 0x7F; });
}

// The page's pairs whose marked characters are not those of the model's
// caret rule, as the lines the model reads from "bytesA" and "bytesB"
// (trailing blanks stripped unless "trailing"): one line for each.
std::string MarkMismatches(const std::vector<PagePair>& pairs,
                           const std::string& bytesA, const std::string& bytesB,
                           const ModelOptions& o) {
  const bool trailing = o.trailing;
  const std::vector<std::string> linesA = ModelLines(bytesA, 0);
  const std::vector<std::string> linesB = ModelLines(bytesB, 0);
  auto shown = [trailing](const std::vector<std::string>& lines,
                          int64_t number) {
    std::string line =
        number >= 1 && number <= static_cast<int64_t>(lines.size())
            ? lines[static_cast<std::size_t>(number - 1)]
            : std::string();
    while (!trailing && !line.empty() && line.back() == ' ') {
      line.pop_back();
    }
    return line;
  };
  std::string mismatches;
  for (const PagePair& pair : pairs) {
    const std::string a = shown(linesA, pair.a);
    const std::string b = shown(linesB, pair.b);
    if (!PrintableAscii(a) || !PrintableAscii(b)) {
      continue;
    }
    const std::string expected = ModelMarkedText(a, b, true, o) + " | " +
                                 ModelMarkedText(b, a, false, o);
    const std::string actual =
        MarkedCellText(pair.cellA) + " | " + MarkedCellText(pair.cellB);
    if (expected != actual) {
      mismatches += std::to_string(pair.a) + "|" + std::to_string(pair.b) +
                    ": expected " + expected + ", page " + actual + "\n";
    }
  }
  return mismatches;
}

// The page's rows, markers, line numbers and folds are those of the
// model's side-by-side view, the characters it marks in a pair those of
// the model's caret rule, and standard error what the view writes there,
// on the generated pairs under each one's switches or with the default
// rules (every byte of whole lines).
TEST(OtherFormsTest, PageRowsMatchTheModelSideBySide) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
      "/duotext-page-forms-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern.data()));
  const std::string base = std::filesystem::canonical(pattern).string();
  constexpr int kWidth = 300;
  CaseFailures failures = RunCasesInParallel(500, 5, [&](uint64_t seed) {
    const std::string dir = base + "/case" + std::to_string(seed);
    std::filesystem::create_directories(dir + "/sub");
    DiffCase c = GenerateCase(seed, dir);
    WriteFile(dir + "/a", c.bytesA, c.mtimeA);
    WriteFile(dir + "/b", c.bytesB, c.mtimeB);
    ModelOptions own = c.options;
    own.xray = false;
    own.utf8 = false;
    own.beside = kWidth;
    std::vector<std::string> extra = {"/L:" + std::to_string(own.criterion),
                                      own.allText ? "/A" : "/A:OFF"};
    if (seed % 3 == 0) {
      own.trailing = true;
      own.width = 0;
    } else {
      extra.push_back("/W:" + std::to_string(own.width));
      extra.push_back(own.trailing ? "/T" : "/T:OFF");
    }
    // The case's rules of /IGNORE and /PATTERN, under which the marks
    // follow the compared forms.
    for (const std::string& rule : RuleOptions(own)) {
      extra.push_back(rule);
    }
    std::vector<std::string> beside = extra;
    beside.push_back("/B:" + std::to_string(kWidth));
    FormRun view = RunForm(c, dir, beside, own, false);
    std::vector<std::string> html = extra;
    html.push_back("/H");
    FormRun page = RunForm(c, dir, html, own, false);
    Outcome outcome;
    const bool binary =
        view.expected.find("\nBinary files ") != std::string::npos;
    const std::string expected =
        binary ? "binary" : Joined(SkeletonOfBeside(view.expected, kWidth));
    std::vector<PagePair> pairs;
    const std::string actual =
        binary ? (page.run.out.find("<p class=\"bin\">") != std::string::npos
                      ? "binary"
                      : "no binary")
               : Joined(SkeletonOfPage(page.run.out, &pairs));
    const std::string marks = MarkMismatches(pairs, c.bytesA, c.bytesB, own);
    const ModelResult& model = page.model;
    const std::string expectedErr =
        model.exitStatus == 0 && (model.hiddenByCut || model.hiddenByBlanks)
            ? ModelHiddenWarnings(model.hiddenByCut, own.width,
                                  model.hiddenByBlanks)
            : "";
    outcome.passed = expected == actual && marks.empty() &&
                     page.run.status == 0 && page.run.err == expectedErr;
    if (!outcome.passed) {
      outcome.details = "seed " + std::to_string(seed) + "\n" +
                        Describe(page).substr(0, 300) + "\n" +
                        DescribeMismatch(expected, actual) + marks +
                        "  standard error expected " + Escaped(expectedErr) +
                        "\n";
    } else {
      std::filesystem::remove_all(dir);
    }
    return outcome;
  });
  for (const std::string& details : failures.shown) {
    ADD_FAILURE() << details;
  }
  EXPECT_EQ(0u, failures.seeds.size()) << "of 500 cases";
  if (failures.seeds.empty()) {
    std::filesystem::remove_all(base);
  }
}

TEST(OtherFormsTest, UnifiedRoundTripsAndBothFormsMatchTheModel) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
      "/duotext-forms-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern.data()));
  const std::string base = std::filesystem::canonical(pattern).string();
  bool keep = false;
  if (const char* one = getenv("FORMS_SEED")) {
    Outcome o = RunCase(std::strtoull(one, nullptr, 10), base, true);
    printf("%s", o.details.c_str());
    keep = !o.passed;
    EXPECT_TRUE(o.passed);
  } else {
    const char* count = getenv("FORMS_CASES");
    uint64_t cases =
        count != nullptr ? std::strtoull(count, nullptr, 10) : kDefaultCases;
    CaseFailures failures = RunCasesInParallel(
        cases, 5, [&](uint64_t seed) { return RunCase(seed, base, false); });
    const uint64_t failed = failures.seeds.size();
    const std::vector<std::string>& shown = failures.shown;
    keep = failed != 0;
    for (const std::string& details : shown) {
      ADD_FAILURE() << details;
    }
    EXPECT_EQ(0u, failed) << "of " << cases << " cases";
  }
  if (keep) {
    printf("failing cases kept in %s\n", base.c_str());
  } else {
    std::filesystem::remove_all(base);
  }
}

}  // namespace
}  // namespace duotext
