#include "program/driver.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "differencing/compared_form.h"
#include "differencing/comparison.h"
#include "differencing/line_buffer.h"
#include "differencing/report_writer.h"
#include "differencing/run_state.h"
#include "help/help_viewer.h"
#include "options/command_line.h"
#include "options/diff_spellings.h"
#include "options/option_table.h"
#include "options/program_tables.h"
#include "platform/io_stop.h"
#include "platform/record_heap.h"
#include "platform/report_output.h"
#include "reports/designed_report.h"
#include "reports/html_page.h"
#include "reports/report_settings.h"
#include "reports/side_by_side.h"
#include "reports/unified_diff.h"
#include "support/country.h"
#include "support/shown_name.h"
#include "support/stamp.h"
#include "terminal/console.h"
#include "trees/tree_run.h"

namespace duotext {

namespace {

constexpr int64_t kLargestHeap = 2147483647;
// The widest compared width /WIDTH takes; 0 keeps whole lines.
constexpr int32_t kLargestWidth = 32767;
constexpr std::string_view kVersion = DUOTEXT_VERSION;
constexpr std::string_view kOneStandardInput =
    "Standard input can be only one of the two files";
// The context lines of /UNIFIED without a number, and the most it takes.
constexpr int32_t kDefaultContext = 3;
constexpr int32_t kLargestContext = 32767;
// The width of /BESIDE where no window and no COLUMNS tell one, and the
// widest it takes.
constexpr int kDefaultSideBySideWidth = 130;
constexpr int32_t kWidestSideBySide = 32767;
// The exit statuses of /STATUS and /QUIET besides 0 for equal files.
constexpr int kDifferStatus = 1;
constexpr int kTroubleStatus = 2;

ProgramTables tables;

// Shows the help; asked for by name ("byName"), it follows standard
// output into a pipe or a file (duotext --help | less), otherwise it
// shows on the console. Help that is not there has not been shown.
int ShowHelpAsked(bool byName) {
  return ShowHelp(byName && !isatty(STDOUT_FILENO)) ? 0 : kTroubleStatus;
}

int ShowVersion() {
  printf("duotext %.*s\n", static_cast<int>(kVersion.size()), kVersion.data());
  if (fflush(stdout) != 0) {
    IoErrorStop(errno, kStandardOutputName);
  }
  return 0;
}

// "-" names standard input, as the empty name does.
std::string InputFileName(const std::string& text) {
  return text == "-" ? std::string() : text;
}

// Takes the heap's capacity from DUOTEXT_HEAP, when it is set.
void SetHeapFromEnvironment() {
  const char* value = getenv("DUOTEXT_HEAP");
  if (value == nullptr) {
    return;
  }
  int64_t bytes = 0;
  if (!ParseHeapSize(value, &bytes)) {
    ParameterError(std::string("Illegal heap size: DUOTEXT_HEAP=") + value);
  }
  SetHeapCapacity(bytes);
}

// A report shown on a terminal has its control characters made visible,
// and is coloured unless NO_COLOR is set or the terminal is dumb; "colour"
// given on the command line decides the colour wherever the report goes.
void ChooseScreenForm(const OptionEntry& colour) {
  bool terminal = isatty(STDOUT_FILENO) != 0;
  runState.showControls = terminal;
  runState.characterSet = LocaleCharacterSet();
  if (colour.valid) {
    runState.colourReport = colour.text == "ON";
  } else {
    const char* noColour = getenv("NO_COLOR");
    const char* term = getenv("TERM");
    runState.colourReport =
        terminal && (noColour == nullptr || *noColour == '\0') &&
        (term == nullptr || std::string_view(term) != "dumb");
  }
}

[[noreturn]] void IllegalNumber(const OptionEntry& entry) {
  ParameterError("Illegal numeric option: /" + std::string(entry.name) + ":" +
                 std::string(entry.text));
}

// The width of a side-by-side report when none is given: the window's
// where standard output is a terminal, else a positive COLUMNS, else 130;
// never narrower than a row can be.
int SideBySideWidth() {
  int columns = 0;
  struct winsize size;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    columns = std::min<int32_t>(size.ws_col, kWidestSideBySide);
  } else if (const char* text = getenv("COLUMNS"); text != nullptr) {
    int32_t number = 0;
    if (std::string_view(text).find_first_not_of("0123456789") ==
            std::string_view::npos &&
        ConvertNumber(text, &number) && number > 0) {
      columns = std::min<int32_t>(number, kWidestSideBySide);
    }
  }
  if (columns == 0) {
    columns = kDefaultSideBySideWidth;
  }
  return std::max(columns, kNarrowestSideBySide);
}

// The rules of /IGNORE (a comma-separated list of CASE, SPACE, ALLSPACE
// and BLANKLINES, in any case, or OFF for none) and of every /PATTERN
// given, made the ones lines are compared by.
void SetRulesFromOptions(const OptionEntry& ignore,
                         const OptionEntry& pattern) {
  IgnoreRules rules;
  const std::string words = UpperString(ignore.text);
  if (words != "OFF") {
    std::string_view rest = words;
    for (;;) {
      const std::size_t comma = rest.find(',');
      const std::string_view word = rest.substr(0, comma);
      if (word == "CASE") {
        rules.caseless = true;
      } else if (word == "SPACE") {
        rules.spaceRuns = true;
      } else if (word == "ALLSPACE") {
        rules.allSpace = true;
      } else if (word == "BLANKLINES") {
        rules.blankLines = true;
      } else {
        ParameterError("Illegal IGNORE option: /" + ignore.name + ":" +
                       ignore.text);
      }
      if (comma == std::string_view::npos) {
        break;
      }
      rest.remove_prefix(comma + 1);
    }
  }
  rules.patterns = pattern.texts;
  std::string refused;
  std::string reason;
  if (!SetIgnoreRules(rules, runState.characterSet, &refused, &reason)) {
    ParameterError("Illegal pattern: " + refused + ": " + reason);
  }
}

// The label of input "n" (0 for file a, 1 for file b): the one --label
// gave it, else the one a caller gave in "variable", if any.
std::optional<std::string> LabelFrom(const std::vector<std::string>& given,
                                     std::size_t n, const char* variable) {
  if (n < given.size()) {
    return given[n];
  }
  const char* value = getenv(variable);
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

}  // namespace

ComparisonRules RulesGiven(const OptionEntry* options) {
  ComparisonRules rules;
  const OptionEntry& trailing = options[kOptionTrailing];
  const OptionEntry& width = options[kOptionWidth];
  rules.trailingGiven = trailing.valid;
  rules.widthGiven = width.valid;
  rules.stripTrailingBlanks = trailing.valid && trailing.text == "OFF";
  rules.cutAtWidth = width.valid && width.number > 0;
  return rules;
}

void CompareEveryByteUnlessGiven(const OptionEntry* options) {
  const ComparisonRules rules = RulesGiven(options);
  if (!rules.trailingGiven) {
    runState.stripTrailingBlanks = false;
  }
  if (!rules.widthGiven) {
    runState.comparedWidth = 0;
  }
}

std::string HiddenChangeWarning(const OptionEntry* options) {
  const ComparisonRules rules = RulesGiven(options);
  std::string named;
  if (rules.stripTrailingBlanks) {
    named = "/TRAILING:OFF";
  }
  if (rules.cutAtWidth) {
    named += named.empty() ? "" : " and ";
    named += "/WIDTH:" + std::to_string(options[kOptionWidth].number);
  }
  return " WARNING:  " + named +
         " made lines that differ count as equal: the patch does not give "
         "fileb byte for byte.";
}

namespace {

constexpr std::string_view kBlanksWarning =
    " WARNING:  Lines that differ in trailing blanks were taken as equal.\n";

// Writes "lines" on standard error, after the report so far.
void WarnApart(std::string_view lines) {
  FlushReport();
  WriteAll(STDERR_FILENO, lines);
}

// Tells on standard error where the comparison's rules made lines that
// differ count as equal in a patch ("patch"), a side-by-side view or the
// answer of /QUIET, which have no summary to say so.
void WarnOfHiddenChanges(const OptionEntry* options, bool patch) {
  if (!runState.noteHiddenChanges ||
      !(runState.equalByCut || runState.equalByBlanks)) {
    return;
  }
  if (patch) {
    WarnApart(HiddenChangeWarning(options) + "\n");
    return;
  }
  std::string lines;
  if (runState.equalByCut) {
    lines += LongLineWarning(runState.comparedWidth);
  }
  if (runState.equalByBlanks) {
    lines += kBlanksWarning;
  }
  WarnApart(lines);
}

// The settings of a writer made after the switches of its form are set:
// what runState holds then, the run's time and the inputs' labels.
ReportSettings WriterSettings(std::string runStampText, InputLabels labels) {
  ReportSettings settings = ReportSettingsFrom(runState);
  settings.runStampText = std::move(runStampText);
  settings.labels = std::move(labels);
  return settings;
}

// Refuses a command line that asks for more than one form of report.
void RefuseTwoForms(const OptionEntry* options) {
  const bool unified = options[kOptionUnified].valid;
  const bool beside = options[kOptionBeside].valid;
  if (unified && beside) {
    ParameterError("Only one of /UNIFIED and /BESIDE can be given");
  }
  if (options[kOptionHtml].text == "ON" && (unified || beside)) {
    ParameterError("Only one of /HTML, /UNIFIED and /BESIDE can be given");
  }
}

// The switches a patch ("patch", with "context" lines of context), a
// side-by-side view and a page set alike: every change shows, whole lines
// with trailing blanks, unless the command line says otherwise; a patch
// compares lines byte for byte then, and a change a rule hid is told on
// standard error. A message inside a patch, after a page cut short or
// among a view's rows would read as part of it: messages go apart.
void SetFormSwitches(const OptionEntry* options, bool quiet, bool patch,
                     int context) {
  CompareEveryByteUnlessGiven(options);
  if (patch) {
    KeepLinesForPatch(&runState, context);
    runState.noteHiddenChanges = !runState.compareLineEnds;
  } else {
    KeepWholeLines(&runState, kSideBySideKept);
    runState.noteHiddenChanges = true;
  }
  if (!quiet) {
    SetDiagnosticApart(true);
  }
}

// The form of the report that the command line asks for: the designed
// one, a unified diff, the files side by side or a page. Sets the switches by
// which the comparison reads and keeps lines for it.
std::unique_ptr<ReportWriter> ChooseReport(const OptionEntry* options,
                                           std::string runStampText, bool quiet,
                                           InputLabels labels) {
  RefuseTwoForms(options);
  const OptionEntry& unified = options[kOptionUnified];
  const OptionEntry& beside = options[kOptionBeside];
  if (options[kOptionHtml].text == "ON") {
    SetFormSwitches(options, quiet, false, 0);
    return std::make_unique<HtmlPage>(
        WriterSettings(std::move(runStampText), std::move(labels)));
  }
  if (unified.valid) {
    int32_t context = unified.text.empty() ? kDefaultContext : unified.number;
    if (context < 0 || context > kLargestContext) {
      IllegalNumber(unified);
    }
    SetFormSwitches(options, quiet, true, context);
    ReportSettings settings =
        WriterSettings(std::move(runStampText), std::move(labels));
    settings.contextLines = context;
    return std::make_unique<UnifiedDiff>(std::move(settings));
  }
  if (beside.valid) {
    int32_t columns = beside.text.empty() ? SideBySideWidth() : beside.number;
    if (columns < kNarrowestSideBySide || columns > kWidestSideBySide) {
      IllegalNumber(beside);
    }
    SetFormSwitches(options, quiet, false, 0);
    ReportSettings settings =
        WriterSettings(std::move(runStampText), std::move(labels));
    settings.width = columns;
    return std::make_unique<SideBySide>(std::move(settings));
  }
  return std::make_unique<DesignedReport>(
      WriterSettings(std::move(runStampText), std::move(labels)));
}

// True when "name" is a folder.
bool IsFolder(const std::string& name) {
  struct stat status;
  return !name.empty() && stat(name.c_str(), &status) == 0 &&
         S_ISDIR(status.st_mode);
}

// The largest number of workers /JOBS takes.
constexpr int32_t kMostJobs = 1024;

// Two folders compared as trees, with the options that only trees read.
// A patch of a tree turns one into the other byte for byte: unless the
// command line says otherwise, lines are compared whole with trailing
// blanks.
int CompareTrees(const OptionEntry* options, std::string topA, std::string topB,
                 const std::string& runStampText, bool quiet,
                 bool statusTellsOutcome) {
  const OptionEntry& jobs = options[kOptionJobs];
  if (jobs.number < 0 || jobs.number > kMostJobs) {
    IllegalNumber(jobs);
  }
  TreeRun run;
  run.topA = std::move(topA);
  run.topB = std::move(topB);
  run.quiet = quiet;
  run.statusTellsOutcome = statusTellsOutcome;
  run.reportEqual = options[kOptionReportEqual].text == "ON";
  run.jobs = jobs.number;
  run.walk.follow = options[kOptionFollow].text == "ON";
  run.walk.gitIgnore = options[kOptionGitIgnore].text == "ON";
  run.walk.newFile = options[kOptionNewFile].text == "ON";
  run.walk.excludes = options[kOptionExclude].texts;
  if (options[kOptionHtml].text == "ON") {
    // The page holds one pair's blocks: a tree's page is not written yet,
    // and the plain report must not stand in a file meant for a browser.
    ParameterError("Folders cannot be written as a page: /HTML");
  }
  if (options[kOptionUnified].valid) {
    run.form = TreeForm::kUnified;
    run.walk.newFile = true;
    run.walk.linksAsFiles = true;
  } else if (options[kOptionBeside].valid) {
    run.form = TreeForm::kBeside;
  }
  // The switches the form sets, every byte compared under /U and /BESIDE
  // unless /T or /W says otherwise, for every pair.
  ChooseReport(options, runStampText, quiet, InputLabels{});
  run.settings = WriterSettings(runStampText, InputLabels{});
  run.makeWriter = [options, runStampText, quiet](InputLabels labels) {
    return ChooseReport(options, runStampText, quiet, std::move(labels));
  };
  return RunTrees(run);
}

}  // namespace

void OccupyClosedStandardDescriptors() {
  // Opened on /dev/null the wrong way round, so that a use of the closed
  // descriptor still fails as it would have.
  static const int kDirection[] = {O_WRONLY, O_RDONLY, O_RDONLY};
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
      continue;
    }
    // The lower descriptors are open by now, so the lowest free one, which
    // open takes, is this one.
    int opened = open("/dev/null", kDirection[fd]);
    if (opened > fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

bool ParseHeapSize(std::string_view text, int64_t* bytes) {
  int64_t unit = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 'K':
        unit = int64_t{1} << 10;
        break;
      case 'M':
        unit = int64_t{1} << 20;
        break;
      case 'G':
        unit = int64_t{1} << 30;
        break;
    }
    if (unit != 1) {
      text.remove_suffix(1);
    }
  }
  if (text.empty()) {
    return false;
  }
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    value = value * 10 + (c - '0');
    if (value > kLargestHeap) {
      return false;
    }
  }
  if (value > kLargestHeap / unit) {
    return false;
  }
  *bytes = value * unit;
  return true;
}

namespace {

// What the command line asked for, as the steps of a run pass it on.
struct ProgramRun {
  const OptionEntry* options = nullptr;
  const OptionEntry* parameters = nullptr;
  // No report: the status alone.
  bool quiet = false;
  // The status tells equal (0), differ (1) and trouble (2).
  bool statusTellsOutcome = false;
  // The labels diff's --label gave, in order.
  std::vector<std::string> labels;
  // The inputs' names ("" for standard input), and the run's time.
  std::string nameA;
  std::string nameB;
  std::string runStampText;
};

// The words after the program's name.
std::vector<std::string> CommandWordsGiven() {
  std::vector<std::string> words;
  for (int n = 1; n <= CommandWordCount(); ++n) {
    words.push_back(CommandWord(n));
  }
  return words;
}

// The switches of the comparison the options set directly.
void SetSwitchesFromOptions(const OptionEntry* options) {
  const OptionEntry& lines = options[kOptionLines];
  if (lines.number < INT16_MIN || lines.number > INT16_MAX) {
    IllegalNumber(lines);
  }
  runState.matchCriterion = static_cast<int16_t>(lines.number);
  const OptionEntry& width = options[kOptionWidth];
  if (width.number < 0 || width.number > kLargestWidth) {
    IllegalNumber(width);
  }
  runState.comparedWidth = width.number;
  runState.markDifferences = options[kOptionMark].text == "ON";
  runState.stripTrailingBlanks = options[kOptionTrailing].text == "OFF";
  runState.showHeapUse = options[kOptionXray].text == "ON";
  runState.textAlways = options[kOptionAllText].text == "ON";
}

// Where the report and the messages go, and what the status tells.
void RouteOutput(bool quiet, bool statusTellsOutcome) {
  if (statusTellsOutcome) {
    // 1 is kept for "the files differ": every failure gives 2.
    SetIoErrorStatus(kTroubleStatus);
  }
  if (quiet) {
    // No report: the report stream carries only what stops the run (heap
    // exhaustion, a failed read), and that belongs with the other
    // messages on standard error.
    SetReportFd(STDERR_FILENO);
  } else {
    // A report redirected to a file still shows on the screen why it
    // stopped.
    SetDiagnosticCopy(true);
  }
}

// The options step: the command line in diff's spellings made the
// program's own, parsed, and the run's switches, output and rules set.
ProgramRun TakeOptions(DiffSpellings dashes) {
  SetCommandWords(std::move(dashes.words));
  ParseProgramCommandLine(&tables, dashes.options);
  ProgramRun run;
  run.options = tables.optionTable;
  run.parameters = tables.parameterTable;
  run.labels = std::move(dashes.labels);
  SetSwitchesFromOptions(run.options);
  run.quiet = run.options[kOptionQuiet].text == "ON";
  // With diff's spellings the status is diff's.
  run.statusTellsOutcome =
      run.quiet || run.options[kOptionStatus].text == "ON" || dashes.given;
  RouteOutput(run.quiet, run.statusTellsOutcome);
  ChooseScreenForm(run.options[kOptionColor]);
  SetRulesFromOptions(run.options[kOptionIgnore], run.options[kOptionPattern]);
  return run;
}

// The inputs step: the two names taken, the heap's capacity and the run's
// time. Returns true when both name folders, to be compared as trees; a
// file against a folder is compared with the folder's entry of the
// file's name.
bool TakeInputNames(ProgramRun* run) {
  if (!run->parameters[kParameterA].valid) {
    ParameterError("No file named");
  }
  run->nameA = InputFileName(run->parameters[kParameterA].text);
  run->nameB = InputFileName(run->parameters[kParameterB].text);
  // One stream cannot feed both inputs.
  if (run->nameA.empty() && run->nameB.empty()) {
    ParameterError(kOneStandardInput);
  }
  SetHeapFromEnvironment();
  DateTimeStamp runStamp;
  GetStamp(&runStamp);
  run->runStampText = FormatStamp(runStamp).substr(0, 20);
  const bool folderA = IsFolder(run->nameA);
  const bool folderB = IsFolder(run->nameB);
  if (!folderA && !folderB) {
    return false;
  }
  if (run->nameA.empty() || run->nameB.empty()) {
    ParameterError("Is a directory, parameter: " +
                   (folderA ? run->nameA : run->nameB));
  }
  if (folderA && folderB) {
    return true;
  }
  std::string& folder = folderA ? run->nameA : run->nameB;
  const std::string& file = folderA ? run->nameB : run->nameA;
  const std::size_t slash = file.rfind('/');
  if (folder.back() != '/') {
    folder += '/';
  }
  folder += slash == std::string::npos ? file : file.substr(slash + 1);
  return false;
}

// Binds and opens both inputs, which must be two streams.
void OpenInputs(const ProgramRun& run) {
  BindInput(&fileA.input, run.nameA);
  BindInput(&fileB.input, run.nameB);
  // Under two names, too: both inputs would take turns at its bytes.
  OpenInputStream(&fileA.input);
  OpenInputStream(&fileB.input);
  if (SameStream(fileA.input, fileB.input)) {
    if (run.nameA.empty() || run.nameB.empty()) {
      ParameterError(kOneStandardInput);
    }
    ParameterError("One stream cannot be both files: " + run.nameB);
  }
}

// The quiet path: the answer of /QUIET as its status, found at the first
// difference, with no report.
int AnswerQuietly(const OptionEntry* options) {
  runState.noteHiddenChanges = true;
  if (FilesDiffer()) {
    return kDifferStatus;
  }
  // An equal that rests on lines compared only up to the width, or on
  // lines held equal by a rule of a form, says so where the other
  // messages go.
  if (runState.keptText != KeptText::Compared) {
    WarnOfHiddenChanges(options, false);
  } else {
    if (runState.longLineSeen) {
      WriteLongLineWarning(runState.comparedWidth);
    }
    if (runState.equalByBlanks) {
      ReportText(kBlanksWarning);
    }
    FlushReport();
  }
  return 0;
}

// The run: the comparison with its report, the warnings it leaves for
// standard error, and the status.
int CompareAndReport(const ProgramRun& run, ReportWriter* report) {
  RunComparison(report);
  WarnOfHiddenChanges(run.options, runState.keptText == KeptText::WithLineEnd);
  const bool differ =
      !runState.noDifferences || fileA.endOfInput != fileB.endOfInput;
  return run.statusTellsOutcome && differ ? kDifferStatus : 0;
}

}  // namespace

int RunProgram() {
  OccupyClosedStandardDescriptors();
  InitCountrySettings();
  if (CommandWordCount() == 0 || CommandWord(1) == "?" ||
      CommandWord(1) == "--help") {
    return ShowHelpAsked(CommandWord(1) == "--help");
  }
  if (CommandWord(1) == "--version") {
    return ShowVersion();
  }
  DiffSpellings dashes = TranslateDiffSpellings(CommandWordsGiven());
  if (dashes.help) {
    return ShowHelpAsked(true);
  }
  if (dashes.version) {
    return ShowVersion();
  }
  ProgramRun run = TakeOptions(std::move(dashes));
  if (TakeInputNames(&run)) {
    return CompareTrees(run.options, run.nameA, run.nameB, run.runStampText,
                        run.quiet, run.statusTellsOutcome);
  }
  std::unique_ptr<ReportWriter> report =
      ChooseReport(run.options, run.runStampText, run.quiet,
                   InputLabels{LabelFrom(run.labels, 0, "DUOTEXT_LABEL_A"),
                               LabelFrom(run.labels, 1, "DUOTEXT_LABEL_B")});
  OpenInputs(run);
  if (run.quiet) {
    return AnswerQuietly(run.options);
  }
  return CompareAndReport(run, report.get());
}

}  // namespace duotext
