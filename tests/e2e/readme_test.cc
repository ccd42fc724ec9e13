// The README's recipes, run as a reader would run them: the programs
// installed as the README says (cmake --install into a prefix whose bin
// folder is on the PATH), in a scratch folder that holds the files the
// recipes name and a git repository with changes to show.
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/program_runner.h"

namespace duotext {
namespace {

// The README's ```sh blocks, each as its lines.
std::vector<std::vector<std::string>> ShellBlocks() {
  std::ifstream in(std::string(DUOTEXT_SOURCE_DIR) + "/README.md");
  std::vector<std::vector<std::string>> blocks;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!inside && line == "```sh") {
      inside = true;
      blocks.emplace_back();
    } else if (inside && line.starts_with("```")) {
      inside = false;
    } else if (inside) {
      blocks.back().push_back(line);
    }
  }
  return blocks;
}

// True when the shell reads "text" as a whole command, with no line left
// open (a pipe, an "if" or a quote going on below).
bool WholeCommand(const std::string& text) {
  std::string quoted;
  for (char c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return system(("sh -n -c '" + quoted + "' 2>/dev/null").c_str()) == 0;
}

class ReadmeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDirectory();
    std::string program = DUOTEXT_BINARY;
    const std::string build = program.substr(0, program.rfind('/'));
    ASSERT_EQ(0, system(("cmake --install '" + build + "' --prefix '" + dir_ +
                         "/prefix' >/dev/null")
                            .c_str()));
  }
  void TearDown() override {
    EXPECT_EQ(0, system(("rm -rf '" + dir_ + "'").c_str()));
  }
  std::string dir_;
};

// Every recipe runs with the programs it names found, none fails but by
// the difference it was asked to tell (status 1 of /QUIET or /STATUS, the
// failure of git difftool --trust-exit-code), and git takes the patch the
// recipe says it takes.
// The benchmark's and the CI's own commands are left to them.
TEST_F(ReadmeTest, EveryRecipeRuns) {
  const std::string work = dir_ + "/work";
  // Where the recipes that compare folders find old/ and new/.
  const std::string trees = dir_ + "/trees";
  const std::string setup =
      "set -e; mkdir -p '" + work + "' '" + trees + "/old/sub' '" + trees +
      "/new/sub' '" + dir_ + "/home'; cd '" + trees +
      "'; printf 'a\\n' > old/a; printf 'b\\n' > new/a; printf 'c\\n' | "
      "tee old/sub/c > new/sub/c; cd '" +
      work +
      "'; git init -q -b main; "
      "printf 'one\\ntwo\\nthree\\n' > old; printf 'one\\nTWO\\nthree\\n' > "
      "new; cp old old.txt; cp new new.txt; mkdir -p src tests build; "
      "cp old src/x.c; cp old tests/expected.txt; cp old build/actual.txt; "
      // A desktop's opener, here one that only checks the page is there.
      "mkdir -p '" +
      dir_ + "/opener'; printf '#!/bin/sh\\ntest -s \"$1\"\\n' > '" + dir_ +
      "/opener/xdg-open'; chmod +x '" + dir_ +
      "/opener/xdg-open'; "
      "git add .; git commit -q -m one; cp new src/x.c; git commit -q -a -m "
      "two; cp old src/x.c; printf 'more\\n' >> old.txt; "
      "printf 'Host x\\n\\tForceCommand y\\n' > old.conf; "
      "printf 'Host x\\n    ForceCommand y\\n' > new.conf; "
      "printf '2026-12-22T10:40:12.459+01:00 start\\n' > run1.log; "
      "printf '2026-12-22T11:02:07.113+01:00 start\\n' > run2.log; "
      "printf '{\"id=3f\": 1}\\n' > a.json; "
      "printf '{\"id=a7\": 1}\\n' > b.json";
  ProgramCall prepare;
  prepare.program = "/bin/sh";
  prepare.words = {"-c", setup};
  prepare.cleanEnvironment = true;
  const std::vector<std::string> environment = {
      "PATH=" + dir_ + "/prefix/bin:" + dir_ + "/opener:/usr/bin:/bin",
      "HOME=" + dir_ + "/home",
      "GIT_CONFIG_NOSYSTEM=1",
      "GIT_AUTHOR_NAME=duotext",
      "GIT_AUTHOR_EMAIL=duotext@localhost",
      "GIT_COMMITTER_NAME=duotext",
      "GIT_COMMITTER_EMAIL=duotext@localhost",
      "GIT_PAGER=cat",
      "PAGER=cat",
      "LC_ALL=C",
      "TZ=UTC"};
  prepare.environment = environment;
  ProgramRun prepared = RunBuiltProgram(prepare);
  ASSERT_EQ(0, prepared.status) << prepared.err;

  for (const std::vector<std::string>& block : ShellBlocks()) {
    std::string whole;
    bool lineByLine = true;
    for (const std::string& line : block) {
      whole += line + "\n";
      lineByLine = lineByLine && WholeCommand(line);
    }
    if (whole.find("bench/") != std::string::npos ||
        whole.find(".ci/") != std::string::npos) {
      continue;
    }
    std::vector<std::string> commands;
    if (lineByLine) {
      for (const std::string& line : block) {
        if (line.find_first_not_of(' ') != std::string::npos &&
            !line.starts_with("#")) {
          commands.push_back(line);
        }
      }
    } else {
      commands.push_back(whole);
    }
    for (const std::string& command : commands) {
      ProgramCall call;
      call.program = "/bin/sh";
      call.words = {"-c", command};
      call.directory = command.find("cd old") != std::string::npos ||
                               command.find("old/ new/") != std::string::npos
                           ? trees
                           : work;
      call.cleanEnvironment = true;
      call.environment = environment;
      ProgramRun run = RunBuiltProgram(call);
      // A difference told by status: 1 from duotext; git difftool stops
      // with its own failure at the first tool that says "differ".
      // diff's spellings give diff's status too.
      const bool toldByStatus =
          command.find("/QUIET") != std::string::npos ||
          command.find("/STATUS") != std::string::npos ||
          std::regex_search(command, std::regex(R"(duotext .* --?[a-zA-Z])"));
      const bool toldByGit =
          command.find("--trust-exit-code") != std::string::npos;
      EXPECT_TRUE(run.status == 0 || (toldByStatus && run.status == 1) ||
                  (toldByGit && run.status != 0))
          << command << "\nstatus " << run.status << "\n"
          << run.err;
      EXPECT_EQ(std::string::npos, run.err.find("not found")) << command;
      EXPECT_EQ(std::string::npos, run.err.find("cannot run")) << command;
    }
  }

  // The patch a recipe wrote is one git apply takes.
  for (const char* patch : {"changes.patch", "fix.patch"}) {
    struct stat info;
    ASSERT_EQ(0, stat((work + "/" + patch).c_str(), &info)) << patch;
    EXPECT_LT(0, info.st_size) << patch;
  }
  ProgramCall check;
  check.program = "/usr/bin/env";
  check.words = {"git", "apply", "-R", "--check", "changes.patch"};
  check.directory = work;
  check.cleanEnvironment = true;
  check.environment = environment;
  ProgramRun checked = RunBuiltProgram(check);
  EXPECT_EQ(0, checked.status) << checked.err;
}

}  // namespace
}  // namespace duotext
