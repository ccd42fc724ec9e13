/*
 * Runs a table of texts through the heap size parser and checks the verdict and, for accepted
 * texts, the byte count.
 */
#include "program/driver.h"

#include "gtest/gtest.h"

namespace duotext {
namespace {

// 2G is 2147483648, one past the limit, while 2097151K gives 2147482624, the last K multiple that
// fits.
TEST(ParseHeapSizeTest, AcceptsPlainNumbersAndBinaryMultiples) {
  static const struct {
    const char* text;
    bool accepted;
    int64_t bytes;
  } kCases[] = {
      {"0", true, 0},
      {"146", true, 146},
      {"1K", true, 1024},
      {"16M", true, 16 << 20},
      {"1G", true, 1 << 30},
      {"2147483647", true, 2147483647},
      {"2147483648", false, 0},
      {"2G", false, 0},
      {"2097151K", true, 2147482624},
      {"", false, 0},
      {"K", false, 0},
      {"-1", false, 0},
      {"+5", false, 0},
      {" 5", false, 0},
      {"5 ", false, 0},
      {"1k", false, 0},
      {"1KB", false, 0},
      {"99999999999999999999", false, 0},
  };
  for (const auto& c : kCases) {
    // No row expects -1, so accepting a text without storing its size fails.
    int64_t bytes = -1;
    EXPECT_EQ(c.accepted, ParseHeapSize(c.text, &bytes)) << c.text;
    // A refused text stores nothing, so its row's 0 is never compared.
    if (c.accepted) {
      EXPECT_EQ(c.bytes, bytes) << c.text;
    }
  }
}

}  // namespace
}  // namespace duotext
