// Feeds argument vectors to the command-line parser with the program's own
// tables. The input is the words, one a line. The parser either accepts
// every word, leaving the tables in a state the driver can trust, or
// refuses the line through ParameterError, which ends the program with
// status 2. The target is linked with --wrap=exit, so that end arrives here
// as an exception instead of ending the fuzzer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "options/command_line.h"
#include "options/option_table.h"
#include "options/program_tables.h"
#include "support/country.h"
#include "support/files.h"

extern "C" [[noreturn]] void __real_exit(int status);

namespace {

// The program's end, caught by the target.
struct ProgramEnd {
  int status;
};

bool parsing = false;
// The case folder, and where the fuzzer itself works (its corpus paths may
// be relative to it).
int caseFolder = -1;
int fuzzerFolder = -1;
char casePath[] = "/tmp/duotext-parser-case-XXXXXX";
const char* const kCaseFiles[] = {"a.txt", "B.TXT", "new", "x:1"};

void RemoveWorkingDirectory() {
  for (const char* name : kCaseFiles) {
    unlinkat(caseFolder, name, 0);
  }
  unlinkat(caseFolder, "dir", AT_REMOVEDIR);
  rmdir(casePath);
}

// The case folder the words may name: files with and without a dot, a
// file whose name holds a slash-option spelling, and a directory.
void MakeWorkingDirectory() {
  fuzzerFolder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fuzzerFolder < 0 || mkdtemp(casePath) == nullptr ||
      chdir(casePath) != 0) {
    std::perror("duotext fuzz directory");
    std::abort();
  }
  caseFolder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::atexit(RemoveWorkingDirectory);
  for (const char* name : kCaseFiles) {
    if (FILE* file = std::fopen(name, "w")) {
      std::fputs("line\r\n", file);
      std::fclose(file);
    }
  }
  if (mkdir("dir", 0755) != 0 || fchdir(fuzzerFolder) != 0) {
    std::perror("duotext fuzz directory");
    std::abort();
  }
}

// Runs the parse in the case folder, so that the words name its files.
struct InCaseFolder {
  InCaseFolder() {
    if (fchdir(caseFolder) != 0) {
      std::abort();
    }
  }
  ~InCaseFolder() {
    if (fchdir(fuzzerFolder) != 0) {
      std::abort();
    }
  }
};

std::vector<std::string> SplitWords(std::string_view data) {
  std::vector<std::string> words;
  while (!data.empty()) {
    size_t end = data.find('\n');
    words.emplace_back(data.substr(0, end));
    data = end == std::string_view::npos ? "" : data.substr(end + 1);
  }
  return words;
}

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken after an accepted command line: %s\n", what);
    std::abort();
  }
}

bool FileTextAcceptable(const duotext::OptionEntry& entry) {
  if (!entry.valid) {
    return entry.text.empty();
  }
  if (entry.text == duotext::kStandardInputName) {
    return true;
  }
  // A folder is compared as a tree.
  struct stat status;
  return duotext::FileExists(entry.text) ||
         (stat(entry.text.c_str(), &status) == 0 && S_ISDIR(status.st_mode));
}

}  // namespace

// Turns the parser's end of the program into an exception while a parse
// runs; every other caller (libFuzzer itself) really ends the process.
extern "C" [[noreturn]] void __wrap_exit(int status) {
  if (parsing) {
    parsing = false;
    throw ProgramEnd{status};
  }
  __real_exit(status);
}

// The line of ParameterError is still held when its exit call throws: a
// leak of the harness, not of the program, which ends there.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:duotext::ParameterError\n";
}

extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeWorkingDirectory();
  duotext::InitCountrySettings();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using duotext::OptionEntry;
  duotext::ProgramTables tables;
  const OptionEntry* parameters = tables.parameterTable;
  const OptionEntry* options = tables.optionTable;
  duotext::SetCommandWords(
      SplitWords(std::string_view(reinterpret_cast<const char*>(data), size)));
  InCaseFolder inCaseFolder;
  parsing = true;
  try {
    duotext::ParseProgramCommandLine(&tables);
  } catch (const ProgramEnd& end) {
    Check(end.status == 2, "a refused command line ends with status 2");
    return 0;
  }
  parsing = false;

  Check(FileTextAcceptable(parameters[duotext::kParameterA]),
        "file a names an existing file or folder");
  Check(FileTextAcceptable(parameters[duotext::kParameterB]),
        "file b names an existing file or folder");
  Check(parameters[duotext::kParameterA].valid ||
            !parameters[duotext::kParameterB].valid,
        "file b is filled only after file a");
  // LINES, WIDTH and JOBS hold the number their text spells, or their
  // default; EXCLUDE every value given, the last also as its text; every
  // other option is a switch.
  const OptionEntry& lines = options[duotext::kOptionLines];
  const OptionEntry& width = options[duotext::kOptionWidth];
  const OptionEntry& jobs = options[duotext::kOptionJobs];
  const OptionEntry& exclude = options[duotext::kOptionExclude];
  Check(exclude.valid == !exclude.texts.empty() &&
            (exclude.texts.empty() ? exclude.text.empty()
                                   : exclude.text == exclude.texts.back()),
        "a pattern option keeps every value given");
  for (const OptionEntry* numeric : {&lines, &width, &jobs}) {
    if (numeric->valid) {
      int32_t number = 0;
      Check(duotext::ConvertNumber(numeric->text, &number) &&
                number == numeric->number,
            "a numeric option holds the number its text spells");
    } else {
      Check(numeric->number == (numeric == &lines   ? 6
                                : numeric == &width ? 140
                                                    : 0) &&
                numeric->text.empty(),
            "a numeric option keeps its default");
    }
  }
  // UNIFIED and BESIDE hold the number their text spells, or no text at
  // all and 0.
  const OptionEntry& unified = options[duotext::kOptionUnified];
  const OptionEntry& beside = options[duotext::kOptionBeside];
  for (const OptionEntry* optional : {&unified, &beside}) {
    int32_t number = 0;
    Check(optional->text.empty()
              ? optional->number == 0
              : optional->valid &&
                    duotext::ConvertNumber(optional->text, &number) &&
                    number == optional->number,
          "an optional number holds the number its text spells, or 0");
  }
  // IGNORE holds its words as typed; PATTERN every pattern given.
  const OptionEntry& ignore = options[duotext::kOptionIgnore];
  const OptionEntry& pattern = options[duotext::kOptionPattern];
  Check(pattern.valid || pattern.texts.empty(),
        "patterns are held only once one is given");
  for (const OptionEntry& option : tables.optionTable) {
    if (&option == &lines || &option == &width || &option == &unified ||
        &option == &beside || &option == &jobs || &option == &exclude ||
        &option == &ignore || &option == &pattern) {
      continue;
    }
    Check(option.text == "ON" || option.text == "OFF", "a switch is ON or OFF");
    Check(option.valid || option.text == "OFF", "an unset switch keeps OFF");
  }
  return 0;
}
