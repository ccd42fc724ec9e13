#include "git/external_diff.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "git/ascii_case.h"
#include "git/git_colour.h"
#include "options/command_line.h"
#include "options/diff_spellings.h"
#include "platform/io_stop.h"
#include "platform/report_output.h"
#include "program/driver.h"
#include "reports/colours.h"
#include "support/country.h"
#include "support/patch_name.h"
#include "support/shown_name.h"

namespace duotext {
namespace {

// True when "piece" is a prefix, in any case, of the option "name".
bool NamesOption(std::string_view piece, std::string_view name) {
  return !piece.empty() && piece.size() <= name.size() &&
         SameIgnoringCase(piece, name.substr(0, piece.size()));
}

// A blob's abbreviated name, as git's "index" line gives it.
std::string Abbreviated(const std::string& hex) {
  return hex == "." ? "0000000" : hex.substr(0, 7);
}

// The name of a side as the program is to open it: an absolute name
// (/dev/null, git's temporary copies) names an existing file and stays
// whole; a relative one gets "./".
std::string OpenedName(const std::string& name) {
  return name.starts_with('/') ? name : "./" + name;
}

}  // namespace

bool ReadExternalDiffCall(const std::vector<std::string>& arguments,
                          ExternalDiffCall* call) {
  if (arguments.size() != 7 && arguments.size() != 9) {
    return false;
  }
  *call = ExternalDiffCall{arguments[0], arguments[1], arguments[2],
                           arguments[3], arguments[4], arguments[5],
                           arguments[6], arguments[0], ""};
  if (arguments.size() == 9) {
    call->newPath = arguments[7];
    call->gitsLines = arguments[8];
  }
  return true;
}

std::vector<std::string> SplitOptionWords(std::string_view options) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (true) {
    at = options.find_first_not_of(" \t\n", at);
    if (at == std::string_view::npos) {
      return words;
    }
    std::size_t end = options.find_first_of(" \t\n", at);
    if (end == std::string_view::npos) {
      end = options.size();
    }
    words.emplace_back(options.substr(at, end - at));
    at = end;
  }
}

WrapperOptions ReadWrapperOptions(const std::vector<std::string>& words) {
  WrapperOptions found;
  // diff's spellings stand for slash options: read what they stand for,
  // in their places, beside the slash words.
  const DiffSpellings spelled = TranslateDiffSpellings(words);
  std::vector<std::string> pieces;
  std::size_t next = 0;
  for (std::size_t i = 0; i <= spelled.words.size(); ++i) {
    for (;
         next < spelled.options.size() && spelled.options[next].beforeWord == i;
         ++next) {
      const SpelledOption& option = spelled.options[next];
      pieces.push_back("/" + option.name +
                       (option.value.empty() ? "" : ":" + option.value));
    }
    if (i < spelled.words.size()) {
      pieces.push_back(spelled.words[i]);
    }
  }
  for (std::string_view word : pieces) {
    // Each piece starts at a slash; the text before the first one, if
    // any, is a piece too.
    if (word.starts_with('/')) {
      word.remove_prefix(1);
    }
    while (true) {
      std::size_t slash = word.find('/');
      std::string_view piece = word.substr(0, slash);
      std::size_t colon = piece.find(':');
      std::string_view name = piece.substr(0, colon);
      std::string_view value =
          colon == std::string_view::npos ? "" : piece.substr(colon + 1);
      if (NamesOption(name, "QUIET")) {
        found.quiet = value.empty() || SameIgnoringCase(value, "ON");
      } else if (NamesOption(name, "UNIFIED")) {
        found.unified = true;
      }
      if (slash == std::string_view::npos) {
        break;
      }
      word.remove_prefix(slash + 1);
    }
  }
  return found;
}

std::string LabelA(const ExternalDiffCall& call) {
  return call.oldMode == "." ? "/dev/null" : "a/" + call.path;
}

std::string LabelB(const ExternalDiffCall& call) {
  return call.newMode == "." ? "/dev/null" : "b/" + call.newPath;
}

GitHeader MakeGitHeader(const ExternalDiffCall& call) {
  GitHeader header;
  std::vector<std::string>& lines = header.lines;
  lines.push_back("diff --git " + QuotedPatchName("a/" + call.path) + " " +
                  QuotedPatchName("b/" + call.newPath));
  if (call.oldMode == ".") {
    lines.push_back("new file mode " + call.newMode);
  } else if (call.newMode == ".") {
    lines.push_back("deleted file mode " + call.oldMode);
  } else if (call.oldMode != call.newMode) {
    lines.push_back("old mode " + call.oldMode);
    lines.push_back("new mode " + call.newMode);
  }
  if (!call.gitsLines.empty()) {
    // git's own lines, its names already quoted as it quotes them.
    std::string_view rest = call.gitsLines;
    while (!rest.empty()) {
      std::size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      if (!line.empty()) {
        lines.push_back(ShownName(line));
      }
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
  } else if (call.oldHex != call.newHex) {
    // git apply takes a path's changes from here to the next "diff
    // --git" line.
    std::string index =
        "index " + Abbreviated(call.oldHex) + ".." + Abbreviated(call.newHex);
    if (call.oldMode == call.newMode) {
      index += " " + call.oldMode;
    }
    header.onlyWithReport = lines.size() == 1;
    lines.push_back(index);
  }
  return header;
}

std::vector<std::string> ProgramWords(const ExternalDiffCall& call, bool colour,
                                      const std::vector<std::string>& options) {
  std::vector<std::string> words = {OpenedName(call.oldFile),
                                    OpenedName(call.newFile),
                                    colour ? "/COLOR:ON" : "/COLOR:OFF"};
  words.insert(words.end(), options.begin(), options.end());
  words.push_back("/STATUS");
  return words;
}

namespace {

// Writes git's lines for the path of "call" ("colour": bold), held back
// until the report begins where only a patch with a hunk has them.
void WriteGitHeader(const ExternalDiffCall& call, bool colour, bool unified) {
  GitHeader header = MakeGitHeader(call);
  for (const std::string& line : header.lines) {
    if (colour) {
      ReportText(kBold);
      ReportText(line);
      ReportText(kReset);
    } else {
      ReportText(line);
    }
    ReportLineEnd();
  }
  if (header.onlyWithReport && unified) {
    HoldReportHeader();
  } else {
    // Out before anything can stop the program: a refused option still
    // shows the path it was refused for.
    FlushReport();
  }
}

}  // namespace

int RunExternalDiff(const std::vector<std::string>& arguments) {
  InitCountrySettings();
  if (arguments.size() == 1) {
    ReportLine(" " + ShownName(arguments[0]) + ": unmerged, not compared");
    FlushReport();
    return 0;
  }
  ExternalDiffCall call;
  if (!ReadExternalDiffCall(arguments, &call)) {
    static constexpr std::string_view kUsage =
        "usage: git -c diff.external=duotext-git diff\n";
    WriteAll(STDERR_FILENO, kUsage);
    return 2;
  }
  const char* optionText = getenv("DUOTEXT_GIT_OPTIONS");
  std::vector<std::string> options =
      SplitOptionWords(optionText == nullptr ? "" : optionText);
  const bool colour = GitWouldColour();
  const WrapperOptions read = ReadWrapperOptions(options);
  if (!read.quiet) {
    // Quiet, the program writes nothing, and neither does this.
    WriteGitHeader(call, colour, read.unified);
  }
  setenv("DUOTEXT_LABEL_A", LabelA(call).c_str(), 1);
  setenv("DUOTEXT_LABEL_B", LabelB(call).c_str(), 1);
  SetCommandWords(ProgramWords(call, colour, options));
  return RunProgram() <= 1 ? 0 : 2;
}

}  // namespace duotext
