// Runs every case under tests/cases: each folder holds the words of the
// command line ("args", one word a line), the input files, and what the
// program must give: "stdout" (the report, with the run's stamp shown as
// <stamp>, the case's folder as <dir> and the program's version as
// <version>), "stderr" and "status" when they
// are not empty and 0. "env" adds environment strings, "stdin" is fed to
// standard input. "<dir>" in a word stands for the case's folder.
#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "gtest/gtest.h"
#include "testing/program_runner.h"

namespace duotext {
namespace {

const char* const kControlFiles[] = {"args", "stdout", "stderr", "status",
                                     "env"};

std::string ReadCaseFile(const std::string& path, bool* present = nullptr) {
  std::ifstream in(path, std::ios::binary);
  if (present)
    *present = static_cast<bool>(in);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

std::vector<std::string> ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..")
        names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class CaseTest : public ::testing::TestWithParam<std::string> {};

TEST_P(CaseTest, GivesExpectedOutput) {
  std::string source = std::string(DUOTEXT_CASES_DIR) + "/" + GetParam();
  std::string work = MakeTempDirectory();
  ProgramCall call;
  call.directory = work;
  for (const std::string& name : ListDirectory(source)) {
    std::string bytes = ReadCaseFile(source + "/" + name);
    if (std::find(std::begin(kControlFiles), std::end(kControlFiles), name) !=
        std::end(kControlFiles)) {
      continue;
    }
    WriteFileWithStamp(work + "/" + name, bytes);
    if (name == "stdin")
      call.stdinPath = work + "/stdin";
  }
  call.words = Lines(ReadCaseFile(source + "/args"));
  for (std::string& word : call.words) {
    for (size_t p = word.find("<dir>"); p != std::string::npos;
         p = word.find("<dir>")) {
      word.replace(p, 5, work);
    }
  }
  call.environment = Lines(ReadCaseFile(source + "/env"));
  std::string expectedStatus = ReadCaseFile(source + "/status");

  ProgramRun run = RunBuiltProgram(call);
  std::string out = MaskReport(run.out, work);
  std::string expectedOut = ReadCaseFile(source + "/stdout");
  for (size_t p = expectedOut.find("<version>"); p != std::string::npos;
       p = expectedOut.find("<version>", p)) {
    expectedOut.replace(p, 9, DUOTEXT_VERSION);
  }
  std::string expectedErr = ReadCaseFile(source + "/stderr");
  EXPECT_EQ(expectedOut, out) << DescribeMismatch(expectedOut, out);
  EXPECT_EQ(expectedErr, MaskReport(run.err, work))
      << DescribeMismatch(expectedErr, run.err);
  EXPECT_EQ(expectedStatus.empty() ? 0 : std::stoi(expectedStatus), run.status);
  std::string cleanup = "rm -rf '" + work + "'";
  EXPECT_EQ(0, system(cleanup.c_str()));
}

INSTANTIATE_TEST_SUITE_P(Cases, CaseTest,
                         ::testing::ValuesIn(ListDirectory(DUOTEXT_CASES_DIR)),
                         [](const auto& testInfo) {
                           std::string name = testInfo.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace duotext
