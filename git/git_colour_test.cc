/*
 * Builds a scratch repository and home folder under /tmp and compares ReadGitColour with
 * AskGitForColour, which runs the installed git in the same directory and environment. A table of
 * cases rewrites the configuration files and the environment before each comparison; a second part
 * compares again from a linked worktree. Both functions depend on process-wide state, the current
 * directory and the environment, so the test saves these first and puts them back before it
 * removes the scratch folder.
 */
#include "git/git_colour.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace duotext {
namespace {

// The configuration read in this process answers as git itself does,
// wherever it answers at all: each case's files and environment, asked
// both ways, for output on a terminal and not.
TEST(GitColourTest, ReadsTheConfigurationAsGitDoes) {
  // An array, not a pointer to a literal: mkdtemp writes the generated name over the X's.
  char folder[] = "/tmp/duotext-git-colour-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(folder));
  const std::string dir = folder;
  const std::string repo = dir + "/repo";
  ASSERT_EQ(0, system(("mkdir -p '" + dir + "/home' '" + repo +
                       "' && git init -q '" + repo + "'")
                          .c_str()));
  // What git init wrote. Each case writes this plus its own text, so no case inherits another's
  // settings and git still recognises the repository.
  const std::string base = [&] {
    std::ifstream in(repo + "/.git/config");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  // The variables as the test found them, given back at its end.
  std::vector<std::pair<std::string, std::optional<std::string>>> found;
  // getcwd allocates the buffer here, freed at the end. The change of directory matters to both
  // sides: RepositoryConfig climbs from the current directory, and the spawned git inherits it.
  char* saved = getcwd(nullptr, 0);
  ASSERT_EQ(0, chdir(repo.c_str()));
  // Saved once, then cleared before each case. A variable that a new case sets must be listed
  // here, or it would leak into the cases after it and outlive the test.
  const std::vector<std::string> kVariables = {"HOME",
                                               "XDG_CONFIG_HOME",
                                               "GIT_CONFIG_NOSYSTEM",
                                               "GIT_CONFIG_SYSTEM",
                                               "GIT_CONFIG_GLOBAL",
                                               "GIT_CONFIG_PARAMETERS",
                                               "GIT_CONFIG_COUNT",
                                               "GIT_CONFIG_KEY_0",
                                               "GIT_CONFIG_VALUE_0",
                                               "TERM",
                                               "GIT_DIR",
                                               "GIT_CONFIG",
                                               "GIT_EXEC_PATH",
                                               "GIT_PAGER_IN_USE"};
  for (const std::string& name : kVariables) {
    const char* value = getenv(name.c_str());
    // Copied, as later setenv calls may invalidate getenv's pointer; unset stays distinct from set
    // but empty.
    found.emplace_back(name, value == nullptr
                                 ? std::nullopt
                                 : std::optional<std::string>(value));
  }
  static const struct {
    const char* what;
    std::string global;      // ~/.gitconfig
    std::string repository;  // added to .git/config
    std::vector<std::string> environment;
    // When false, ReadGitColour must return none for both values of tty, and git is not asked.
    bool answers;  // read here, without asking git
  } kCases[] = {
      {"nothing set", "", "", {"TERM=xterm"}, true},
      {"a dumb terminal", "", "", {"TERM=dumb"}, true},
      {"no terminal named", "", "", {}, true},
      {"color.ui never", "[color]\n\tui = never\n", "", {"TERM=xterm"}, true},
      {"color.diff always over color.ui never",
       "[color]\n\tui = never\n",
       "[Color]\n\tDIFF = Always ; said twice\n",
       {"TERM=dumb"},
       true},
      {"diff.color, the older name",
       "[diff]\n\tcolor = false\n",
       "",
       {"TERM=xterm"},
       true},
      {"color.diff over diff.color",
       "[diff]\ncolor = false\n[color]\ndiff\n",
       "",
       {"TERM=xterm"},
       true},
      {"booleans and numbers",
       "[color]\n\tui = 0\n\tdiff = yes # on\n",
       "",
       {"TERM=xterm"},
       true},
      {"a quoted value and a continued line",
       "[alias]\n\tx = \"!echo ; \\\"#\\\"\" \\\n   more\n[color]\n\tdiff = "
       "\"never\"\n",
       "",
       {"TERM=xterm"},
       true},
      {"a subsection is another key",
       "[color \"diff\"]\n\tui = always\n",
       "",
       {"TERM=xterm"},
       true},
      {"the section on the key's line",
       "[color] diff = always\n",
       "",
       {"TERM=dumb"},
       true},
      {"git -c",
       "",
       "[color]\n\tdiff = never\n",
       {"TERM=xterm",
        "GIT_CONFIG_PARAMETERS='color.diff'='always' "
        "'core.pager'='it'\\''s'"},
       true},
      {"git -c, the older form",
       "",
       "",
       {"TERM=xterm", "GIT_CONFIG_PARAMETERS='color.ui=never'"},
       true},
      {"GIT_CONFIG_COUNT",
       "",
       "",
       {"TERM=xterm", "GIT_CONFIG_COUNT=1", "GIT_CONFIG_KEY_0=color.ui",
        "GIT_CONFIG_VALUE_0=never"},
       true},
      {"GIT_CONFIG_GLOBAL",
       "[color]\n\tui = always\n",
       "",
       {"TERM=xterm", "GIT_CONFIG_GLOBAL=/dev/null"},
       true},
      {"an include, for git to read",
       "[include]\n\tpath = /dev/null\n",
       "",
       {"TERM=xterm"},
       false},
      {"a value git refuses",
       "[color]\n\tui = sometimes\n",
       "",
       {"TERM=xterm"},
       false},
      // Text git cannot read either is left to git, whose answer is "no";
      // a backslash at the end continues the value into nothing.
      {"an unknown escape", "[color]\n\tui = \\q\n", "", {"TERM=xterm"}, false},
      {"an open quote",
       "[color]\n\tui = \"always\n",
       "",
       {"TERM=xterm"},
       false},
      {"a backslash at the very end",
       "[color]\n\tdiff = always\\",
       "",
       {"TERM=xterm"},
       true},
      {"a section never closed",
       "[color\n\tdiff = always\n",
       "",
       {"TERM=xterm"},
       false},
      {"a key with a dot",
       "[color]\n\tdi.ff = always\n",
       "",
       {"TERM=xterm"},
       false},
  };
  for (const auto& c : kCases) {
    for (const std::string& name : kVariables) {
      unsetenv(name.c_str());
    }
    setenv("HOME", (dir + "/home").c_str(), 1);
    // Without this, and with GIT_CONFIG_SYSTEM and GIT_EXEC_PATH cleared, ReadSystemConfig could
    // not tell which system file git reads, and every case would come back with none.
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    for (const std::string& setting : c.environment) {
      // Split at the first "=" only: GIT_CONFIG_PARAMETERS='color.ui=never' keeps the second one
      // in its value.
      std::size_t equals = setting.find('=');
      setenv(setting.substr(0, equals).c_str(),
             setting.substr(equals + 1).c_str(), 1);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // either side reads it.
    std::ofstream(dir + "/home/.gitconfig") << c.global;
    std::ofstream(repo + "/.git/config") << base << c.repository;
    // With "auto" the answer follows tty: "nothing set" under TERM=xterm gives false, then true.
    // "always" gives true for both, even under TERM=dumb.
    for (bool tty : {false, true}) {
      std::optional<bool> read = ReadGitColour(tty);
      EXPECT_EQ(c.answers, read.has_value()) << c.what << " " << tty;
      if (read) {
        EXPECT_EQ(AskGitForColour(tty), *read) << c.what << " " << tty;
      }
    }
  }
  // In a linked worktree and a folder below it, the configuration is the
  // repository's.
  for (const std::string& name : kVariables) {
    unsetenv(name.c_str());
  }
  setenv("HOME", (dir + "/home").c_str(), 1);
  setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  setenv("TERM", "xterm", 1);
  // The last case left a key with a dot here, which git cannot parse; the git commands below would
  // fail on it.
  std::ofstream(dir + "/home/.gitconfig") << "";
  // The worktree needs a commit to check out, and the commit an identity, which the empty home
  // does not supply. In ../wt, ".git" is a file, so RepositoryConfig has to follow its "gitdir: "
  // line and then "commondir".
  ASSERT_EQ(0, system(("cd '" + repo +
                       "' && git -c user.name=t -c user.email=t@t commit -q "
                       "--allow-empty -m x && git worktree add -q ../wt && "
                       "mkdir ../wt/below")
                          .c_str()));
  for (const char* value : {"always", "never"}) {
    std::ofstream(repo + "/.git/config")
        << base << "[color]\n\tdiff = " << value << "\n";
    for (const std::string& where : {dir + "/wt", dir + "/wt/below"}) {
      ASSERT_EQ(0, chdir(where.c_str()));
      // Off a terminal the default is false, so a true for "always" can only come from the
      // repository's file.
      std::optional<bool> read = ReadGitColour(false);
      // Fatal, because the lines below dereference the optional.
      ASSERT_TRUE(read.has_value()) << where;
      EXPECT_EQ(AskGitForColour(false), *read) << where << " " << value;
      EXPECT_EQ(std::string(value) == "always", *read) << where;
    }
  }
  for (const auto& [name, value] : found) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  // Leaves the scratch folder before it is deleted.
  ASSERT_EQ(0, chdir(saved));
  free(saved);
  EXPECT_EQ(0, system(("rm -rf '" + dir + "'").c_str()));
}

}  // namespace
}  // namespace duotext
