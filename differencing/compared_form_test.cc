#include "differencing/compared_form.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace duotext {
namespace {

IgnoreRules Rules(bool caseless, bool spaceRuns, bool allSpace,
                  std::vector<std::string> patterns = {}) {
  IgnoreRules rules;
  rules.caseless = caseless;
  rules.spaceRuns = spaceRuns;
  rules.allSpace = allSpace;
  rules.patterns = std::move(patterns);
  return rules;
}

// The compared form of each text, and where each of its bytes came from.
TEST(ComparedFormTest, FormsAndOrigins) {
  static const struct {
    IgnoreRules rules;
    CharacterSet set;
    const char* text;
    const char* form;  // null: the text itself
    std::vector<uint32_t> origins;
  } kCases[] = {
      {Rules(false, true, false),
       CharacterSet::Bytes,
       "a b",
       nullptr,
       {0, 1, 2}},
      {Rules(false, true, false),
       CharacterSet::Bytes,
       "\ta  \tb \t",
       " a b",
       {0, 1, 2, 5}},
      {Rules(false, false, true), CharacterSet::Bytes, " a\t b ", "ab", {1, 4}},
      {Rules(true, false, false), CharacterSet::Bytes, "aB", "ab", {0, 1}},
      // Eight bytes at a time where the rules leave them alone, byte by
      // byte elsewhere, runs across the words included.
      {Rules(true, true, false),
       CharacterSet::Bytes,
       "int return  Value\tx ",
       "int return value x",
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18}},
      {Rules(false, true, false),
       CharacterSet::Bytes,
       "abcdefg  hijklmnop",
       "abcdefg hijklmnop",
       {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
      {Rules(false, false, true),
       CharacterSet::Bytes,
       "abcdefgh ijklmnop",
       "abcdefghijklmnop",
       {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16}},
      {Rules(true, false, false),
       CharacterSet::MultiByte,
       "\xc3\x84x",
       "\xc3\xa4x",
       {0, 0, 2}},
      // Two bytes fold to three, all from the one character.
      {Rules(true, false, false),
       CharacterSet::MultiByte,
       "\xc8\xba",
       "\xe2\xb1\xa5",
       {0, 0, 0}},
      // A byte that is no UTF-8 stays.
      {Rules(true, false, false),
       CharacterSet::MultiByte,
       "\xff"
       "A",
       "\xff"
       "a",
       {0, 1}},
      // What any pattern matches goes, overlapping or not; a pattern that
      // matches the empty string everywhere removes nothing.
      {Rules(false, false, false, {"ab", "bc"}),
       CharacterSet::Bytes,
       "xabcx",
       "xx",
       {0, 4}},
      {Rules(false, false, false, {"x*"}),
       CharacterSet::Bytes,
       "axbx",
       "ab",
       {0, 2}},
      {Rules(false, false, false, {""}),
       CharacterSet::Bytes,
       "ab",
       nullptr,
       {0, 1}},
      {Rules(false, false, false, {"^a"}), CharacterSet::Bytes, "aa", "a", {1}},
      // The pattern runs first, on the line as it stands; then the blanks.
      {Rules(false, true, false, {"[0-9]+"}),
       CharacterSet::Bytes,
       "a 12 b",
       "a b",
       {0, 1, 5}},
  };
  for (const auto& c : kCases) {
    std::string refused;
    std::string reason;
    ASSERT_TRUE(SetIgnoreRules(c.rules, c.set, &refused, &reason)) << reason;
    std::string form;
    std::vector<uint32_t> origins;
    bool differs = MakeComparedForm(c.text, &form, &origins);
    EXPECT_EQ(c.form != nullptr, differs) << c.text;
    EXPECT_EQ(c.form != nullptr ? c.form : "", form) << c.text;
    EXPECT_EQ(c.origins, origins) << c.text;
  }
  std::string refused;
  std::string reason;
  SetIgnoreRules(IgnoreRules{}, CharacterSet::Bytes, &refused, &reason);
}

TEST(ComparedFormTest, RefusedPatternLeavesNoRules) {
  std::string refused;
  std::string reason;
  EXPECT_FALSE(SetIgnoreRules(Rules(true, false, false, {"ok", "(x"}),
                              CharacterSet::Bytes, &refused, &reason));
  EXPECT_EQ("(x", refused);
  EXPECT_EQ("missing ): (x", reason);
  EXPECT_FALSE(FormsDiffer());
  EXPECT_EQ("", IgnoredRulesLine());
}

}  // namespace
}  // namespace duotext
