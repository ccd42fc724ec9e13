// Runs the real program on seeded random file pairs and command lines and
// compares what it writes, byte for byte, with the model.
//
//   DIFF_SEED=N    run the single case N and show it in full
//   DIFF_CASES=N   run the cases 1..N (default 3000)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/model.h"
#include "testing/program_runner.h"
#include "tests/differential/case_generator.h"
#include "tests/differential/parallel_cases.h"

namespace duotext {
namespace {

// Each seed becomes a case directory, a run of the built program in it and a run of the model on
// the same contents; a case passes when output, exit status and standard error all agree. The
// program's own run time can't be predicted, so it is masked in the output and the model's header
// is built with the same mask. Where the model ends with status 0, a second run with /QUIET is
// checked as well. The fixture owns the base directory that holds the case directories, and a
// failing case leaves its directory there for inspection.
const char kProgram[] = DUOTEXT_BINARY;
const char kTitle[] = " DUOTEXT  (v." DUOTEXT_VERSION ")           At: ";
const char kStampMask[] = "MM/DD/YY hh:mm:ss";
constexpr uint64_t kDefaultCases = 3000;
constexpr int kFailuresShown = 5;

// Breaks the time down in UTC because the program runs with TZ=UTC; local time here would make
// file stamps differ on machines in other zones. gmtime_r counts years from 1900 and months from
// 0, hence the + 1900 and + 1.
std::string StampOf(time_t t) {
  struct tm tm;
  gmtime_r(&t, &tm);
  return ModelStamp(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                    tm.tm_min, tm.tm_sec);
}

// Replaces the run's own stamp on line 1 by a fixed mask, but only when it
// has the stamp's form, so a malformed stamp still shows as a difference.
std::string MaskRunStamp(const std::string& out) {
  std::string prefix = kTitle;
  size_t start = prefix.size();
  // The order matters: the prefix and size tests come first, so the index start + 17 is in range
  // when it is read. The stamp takes 17 characters and the newline is the 18th.
  if (out.compare(0, start, prefix) != 0 || out.size() < start + 18 ||
      out[start + 17] != '\n') {
    return out;
  }
  static const char kForm[] = "dd/dd/dd dd:dd:dd";
  for (size_t i = 0; i < 17; i++) {
    char c = out[start + i];
    // A 'd' in the form accepts any digit, other characters must match exactly: "03/07/24
    // 09:05:00" passes, while "3/07/24 09:05:00 " fails at index 1, where '/' stands for a digit.
    bool ok = kForm[i] == 'd' ? (c >= '0' && c <= '9') : c == kForm[i];
    if (!ok) {
      return out;
    }
  }
  return prefix + kStampMask + out.substr(start + 17);
}

// Quotes a word for a POSIX shell. A single quote can't stand inside single quotes, so it closes
// the string, adds an escaped quote and reopens: it's becomes 'it'\''s'.
std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

// The locale a case runs in.
std::string Locale(const DiffCase& c) {
  return c.options.utf8 ? "C.UTF-8" : "C";
}

// Serves only the failure text, as a line to paste into a shell; the run itself passes its
// arguments as a list, without this quoting.
std::string CommandLine(const DiffCase& c) {
  std::string line = "LC_ALL=" + Locale(c) + " TZ=UTC";
  if (c.heapEnv) {
    line += " DUOTEXT_HEAP=" + *c.heapEnv;
  }
  line += " duotext";
  for (const std::string& arg : c.args) {
    line += " " + Quoted(arg);
  }
  if (c.stdinFile) {
    line += " < stdin.txt";
  }
  return line;
}

void WriteFile(const std::string& path, const std::string& bytes,
               time_t mtime) {
  // The temporary stream is closed at the end of this statement, before the time is set. Were it
  // still open, a later flush would overwrite the modification time, which the report's header
  // shows.
  std::ofstream(path, std::ios::binary) << bytes;
  struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// What /QUIET writes on standard error when the model's report is
// "equal" on lines compared only up to the width, or without trailing
// blanks in which they differ: the warnings.
std::string QuietWarning(const ModelResult& model, int width) {
  if (model.differ) {
    return "";
  }
  return ModelHiddenWarnings(model.longLineSeen, width, model.hiddenByBlanks);
}

using Outcome = CaseOutcome;

Outcome RunCase(uint64_t seed, const std::string& base, bool verbose) {
  // A directory per seed keeps cases that run at the same time from touching each other's files.
  std::string dir = base + "/case" + std::to_string(seed);
  std::filesystem::create_directories(dir + "/sub");
  DiffCase c = GenerateCase(seed, dir);
  for (const CaseFile& f : c.files) {
    WriteFile(dir + "/" + f.fileName, f.bytes, f.mtime);
  }
  std::string stdinPath = "/dev/null";
  if (c.stdinFile) {
    stdinPath = dir + "/" + c.stdinFile->fileName;
    WriteFile(stdinPath, c.stdinFile->bytes, c.stdinFile->mtime);
  }
  // The locale must follow options.utf8, since the model reads the same bytes under that setting.
  std::vector<std::string> env = {"LC_ALL=" + Locale(c), "TZ=UTC",
                                  "PATH=/usr/bin:/bin"};
  if (c.heapEnv) {
    env.push_back("DUOTEXT_HEAP=" + *c.heapEnv);
  }
  ProgramRun run = RunCommand(kProgram, c.args, env, dir, stdinPath);

  ModelResult model = RunModel(c.bytesA, c.bytesB, c.options);
  std::string expected =
      ModelHeader(kStampMask, ModelFileLabel(c.pathA, StampOf(c.mtimeA)),
                  ModelFileLabel(c.pathB, StampOf(c.mtimeB)),
                  c.options.criterion, ModelIgnoredLine(c.options)) +
      model.report;
  std::string actual = MaskRunStamp(run.out);

  // /QUIET walks the same lines up to the first difference, so it runs out
  // of heap only where the full run did; there it is not asked.
  ProgramRun quiet;
  int quietExpected = 0;
  std::string quietErr;
  if (model.exitStatus == 0) {
    std::vector<std::string> quietArgs = c.args;
    quietArgs.push_back("/QUIET");
    quiet = RunCommand(kProgram, quietArgs, env, dir, stdinPath);
    // The full report ends with status 0 even when the files differ; with /QUIET the status
    // carries the answer, 1 for different and 0 for equal.
    quietExpected = model.differ ? 1 : 0;
    quietErr = QuietWarning(model, c.options.width);
  }
  bool quietPassed =
      model.exitStatus != 0 || (quiet.out.empty() && quiet.err == quietErr &&
                                quiet.status == quietExpected);

  Outcome outcome;
  // The full run must leave standard error empty; the warnings are expected only from the /QUIET
  // run.
  outcome.passed = actual == expected && run.status == model.exitStatus &&
                   run.err.empty() && quietPassed;
  if (!outcome.passed || verbose) {
    std::ostringstream s;
    s << "seed " << seed << " (rerun: DIFF_SEED=" << seed
      << " --gtest_filter='Differential*')\n"
      << "  in " << dir << "\n  " << CommandLine(c) << "\n"
      << "  model: criterion " << c.options.criterion << ", mark "
      << c.options.mark << ", trailing " << c.options.trailing << ", xray "
      << c.options.xray << ", width " << c.options.width << ", utf8 "
      << c.options.utf8 << ", heap " << c.options.heapCapacity << "\n"
      << "  file a: " << Escaped(c.bytesA.substr(0, 2000)) << "\n"
      << "  file b: " << Escaped(c.bytesB.substr(0, 2000)) << "\n"
      << "  exit status: program " << run.status << ", model "
      << model.exitStatus << "\n";
    if (!run.err.empty()) {
      s << "  standard error: " << Escaped(run.err) << "\n";
    }
    if (!quietPassed) {
      s << "  with /QUIET: status " << quiet.status << " (expected "
        << quietExpected << "), output " << Escaped(quiet.out)
        << ", standard error " << Escaped(quiet.err) << " (expected "
        << Escaped(quietErr) << ")\n";
    }
    s << "  report (- model only, + program only):\n"
      << DescribeMismatch(expected, actual);
    outcome.details = s.str();
  }
  if (outcome.passed) {
    std::filesystem::remove_all(dir);
  }
  return outcome;
}

class DifferentialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
        "/duotext-diff-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer, and
    // "pattern" then holds the real name.
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    // GenerateCase requires an absolute path without symlinks, and the temporary directory may
    // itself be reached through one.
    base_ = std::filesystem::canonical(pattern).string();
  }
  void TearDown() override {
    if (keep_) {
      printf("failing cases kept in %s\n", base_.c_str());
    } else {
      std::filesystem::remove_all(base_);
    }
  }

  std::string base_;
  bool keep_ = false;
};

TEST_F(DifferentialTest, ProgramMatchesModel) {
  const char* one = getenv("DIFF_SEED");
  // DIFF_SEED wins over DIFF_CASES. The details are printed even when the case passes, because
  // RunCase is called with verbose set.
  if (one != nullptr) {
    Outcome o = RunCase(std::strtoull(one, nullptr, 10), base_, true);
    printf("%s", o.details.c_str());
    keep_ = !o.passed;
    EXPECT_TRUE(o.passed);
    return;
  }
  const char* count = getenv("DIFF_CASES");
  uint64_t cases =
      count != nullptr ? std::strtoull(count, nullptr, 10) : kDefaultCases;

  // The callback only reads base_, so parallel calls share no changing state of the fixture; keep_
  // is set afterwards from the collected result.
  CaseFailures failures = RunCasesInParallel(
      cases, kFailuresShown,
      [&](uint64_t seed) { return RunCase(seed, base_, false); });
  const std::vector<uint64_t>& failed = failures.seeds;
  const std::vector<std::string>& shown = failures.shown;

  keep_ = !failed.empty();
  for (const std::string& details : shown) {
    ADD_FAILURE() << details;
  }
  if (!failed.empty()) {
    std::string seeds;
    // Caps the list, not the count: with 250 failures the message says 250 and names the first 100
    // seeds.
    for (size_t i = 0; i < failed.size() && i < 100; i++) {
      seeds += " " + std::to_string(failed[i]);
    }
    ADD_FAILURE() << failed.size() << " of " << cases
                  << " cases differ from the model; seeds:" << seeds;
  }
}

}  // namespace
}  // namespace duotext
