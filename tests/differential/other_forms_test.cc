// The unified diff and the side-by-side view on the generated pairs of the
// differential test: both byte for byte as the model writes them, and the
// unified diff, made with trailing blanks kept and whole lines compared,
// turned back into file b by patch and by git apply.
//
//   FORMS_SEED=N   run the single case N and show it in full
//   FORMS_CASES=N  run the cases 1..N (default 1500)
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

constexpr uint64_t kDefaultCases = 1500;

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

// The run of one form on the pair of "c", and what the model says of it.
struct FormRun {
  std::vector<std::string> args;
  std::vector<std::string> env;
  ModelOptions options;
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
  ModelResult model = RunModel(c.bytesA, c.bytesB, options);
  form.expected = model.report;
  if (options.unified >= 0 && model.report.find("@@ ") == 0) {
    form.expected = ModelUnifiedHeader("a", ModelPreciseStamp(c.mtimeA, 0), "b",
                                       ModelPreciseStamp(c.mtimeB, 0)) +
                    model.report;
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

  // The exact patch: trailing blanks kept, whole lines.
  ModelOptions exact;
  exact.criterion = c.options.criterion;
  exact.trailing = true;
  exact.width = 0;
  exact.utf8 = c.options.utf8;
  exact.unified = context;
  FormRun patch = RunForm(c, dir,
                          {"/T", "/W:0", "/U:" + std::to_string(context),
                           "/L:" + std::to_string(c.options.criterion)},
                          exact, false);
  if (patch.run.out != patch.expected || patch.run.status != 0 ||
      !patch.run.err.empty()) {
    failures << "exact unified diff:\n" << Describe(patch);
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
    labelled.words = {"a",
                      "b",
                      "/T",
                      "/W:0",
                      "/U:" + std::to_string(context),
                      "/L:" + std::to_string(c.options.criterion)};
    labelled.directory = dir;
    labelled.environment = {"DUOTEXT_LABEL_A=a/f", "DUOTEXT_LABEL_B=b/f"};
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
  std::vector<std::string> extra = {"/L:" + std::to_string(own.criterion),
                                    "/W:" + std::to_string(own.width),
                                    own.trailing ? "/T" : "/T:OFF"};
  // The case's rules, which the exact patch above leaves out.
  std::string words;
  for (const auto& [on, word] :
       {std::pair{own.ignoreCase, "CASE"}, std::pair{own.ignoreSpace, "SPACE"},
        std::pair{own.ignoreAllSpace, "ALLSPACE"}}) {
    if (on) {
      words += (words.empty() ? "" : ",") + std::string(word);
    }
  }
  if (!words.empty()) {
    extra.push_back("/I:" + words);
  }
  for (const std::string& pattern : own.patterns) {
    extra.push_back("/P:" + pattern);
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
  ModelResult model = RunModel(c.bytesA, c.bytesB, form.options);
  // Heap exhaustion, like every stop of the program's own, is told on
  // standard error alone.
  const std::string stop = model.exitStatus == 2
                               ? " Run out of Heap storage. DUOTEXT aborted. \n"
                               : "";
  if (form.run.out != form.expected || form.run.status != model.exitStatus ||
      form.run.err != stop) {
    failures << (own.unified >= 0 ? "unified diff:\n" : "side by side:\n")
             << Describe(form);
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
