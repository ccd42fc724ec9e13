#include "support/case_folding.h"

#include "gtest/gtest.h"

namespace duotext {
namespace {

TEST(FoldCaseTest, SimpleFoldings) {
  static const struct {
    unsigned from;
    unsigned to;
  } kCases[] = {
      {'A', 'a'},         {'z', 'z'},         {'@', '@'},
      {0xC4, 0xE4},       {0xDF, 0xDF},    // the sharp s has no one-character
                                           // fold
      {0x1E9E, 0xDF},                      // the capital sharp s folds to it
      {0x3A3, 0x3C3},     {0x3C2, 0x3C3},  // sigma, final sigma
      {0x130, 0x130},                      // the dotted capital I stays
      {0x212A, 'k'},                       // the Kelvin sign
      {0x17F, 's'},                        // the long s
      {0x23A, 0x2C65},  // two bytes in UTF-8 folding to three
      {0x100, 0x101},     {0x101, 0x101},  // a run of every other code point
      {0x10400, 0x10428}, {0x1F600, 0x1F600},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.to, FoldCase(c.from)) << std::hex << c.from;
  }
}

}  // namespace
}  // namespace duotext
