// A test of the built program that runs it in a fresh temporary directory
// of its own, removed after the test.
#ifndef DUOTEXT_TESTING_TEMP_DIRECTORY_TEST_H_
#define DUOTEXT_TESTING_TEMP_DIRECTORY_TEST_H_

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "testing/program_runner.h"

namespace duotext {

class TempDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDirectory(); }
  void TearDown() override {
    EXPECT_EQ(0, system(("rm -rf '" + dir_ + "'").c_str()));
  }

  // The built program run in the directory on "words", with "environment"
  // on top of the launcher's base, both output streams captured.
  ProgramRun Run(std::vector<std::string> words,
                 std::vector<std::string> environment = {}) {
    ProgramCall call;
    call.directory = dir_;
    call.words = std::move(words);
    call.environment = std::move(environment);
    return RunBuiltProgram(call);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

}  // namespace duotext

#endif  // DUOTEXT_TESTING_TEMP_DIRECTORY_TEST_H_
