/*
 * Checks glob matching and .gitignore decisions against two tables of literal strings. The first
 * table hands each pattern and text straight to GlobMatches; the second parses rule texts into two
 * nested levels and asks IgnoredByRules about paths under them. A failed case does not keep the
 * later ones from running.
 */
#include "trees/glob_match.h"

#include <gtest/gtest.h>

namespace duotext {
namespace {

TEST(GlobMatchTest, ShellGlobs) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  } cases[] = {
      {"*.o", "x.o", true},
      {"*.o", "src/x.o", false},  // "*" stops at a "/"
      {"src/*.o", "src/x.o", true},
      {"?.c", "a.c", true},
      {"?.c", "ab.c", false},
      {"[a-c]x", "bx", true},
      {"[!a-c]x", "bx", false},
      {"[^a-c]x", "dx", true},
      {"[]]", "]", true},
      {"[", "[", true},
      {"\\*", "*", true},
      {"\\*", "x", false},
      {"**/x", "x", true},
      {"**/x", "a/b/x", true},
      {"**/x", "a/bx", false},
      {"a/**/x", "a/x", true},
      {"a/**/x", "a/b/c/x", true},
      {"a/**", "a/b/c", true},
      {"a/**", "b/c", false},
      {"*", "", true},
      {"", "", true},
      {"", "x", false},
      {"-x*", "-xy", true},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.matches, GlobMatches(c.pattern, c.text))
        << c.pattern << " against " << c.text;
  }
}

TEST(GlobMatchTest, IgnoreRules) {
  std::vector<IgnoreLevel> levels = {
      {"", ParseIgnoreRules("# comment\n\n*.o\n!keep.o\nbuild/\n/top.txt\n"
                            "docs/*.tmp\ntrailing   \n\\#hash\n")},
      {"sub/", ParseIgnoreRules("local\n!/top.txt\n")},
  };
  struct Case {
    const char* path;
    bool folder;
    bool ignored;
  } cases[] = {
      {"x.o", false, true},          {"deep/er/x.o", false, true},
      {"keep.o", false, false},      {"build", true, true},
      {"build", false, false},  // a trailing "/" is for folders alone
      {"sub/build", true, true},     {"top.txt", false, true},
      {"sub/top.txt", false, false},  // anchored to its own folder
      {"docs/a.tmp", false, true},   {"sub/docs/a.tmp", false, false},
      {"trailing", false, true},     {"#hash", false, true},
      {"sub/local", false, true},    {"local", false, false},
      {"comment", false, false},
  };
  for (const Case& c : cases) {
    // Only the path labels a failure; for "build", listed twice, the expected value tells folder
    // from file.
    EXPECT_EQ(c.ignored, IgnoredByRules(levels, c.path, c.folder)) << c.path;
  }
}

}  // namespace
}  // namespace duotext
