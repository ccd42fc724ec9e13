/*
 * Checks two helpers against fixed answers: CspHashSource, whose result must carry the 'sha256-'
 * prefix and both single quotes, and Base64 alone. Each test walks a table of inputs and expected
 * texts, and a row that fails does not stop the rows after it.
 */
#include "support/digest.h"

#include <gtest/gtest.h>

#include <string>

namespace duotext {
namespace {

// The digests of the standard's examples and of the lengths where the
// padding takes one chunk or two, in base64 as a Content-Security-Policy
// names them.
TEST(DigestTest, Sha256InBase64) {
  // Padding adds at least one byte and an eight-byte length: 55 + 1 + 8 = 64 fills one chunk, 56
  // needs a second.
  static const struct {
    std::string data;
    const char* base64;
  } kCases[] = {
      {"", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="},
      {"abc", "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "JI1qYdIGOLjlwCaTDD5gOaM85Flk/yFn9uzt1BnbBsE="},
      {std::string(55, 'a'), "n0OQ+NMMLdkuyfCVtl4rmumwqSWlJY4kHJ8ekQ9zQxg="},
      {std::string(56, 'a'), "s1Q5pKxvCUi21vnjxq8PX1kM4g8b3nCQ73lwaG7Gc4o="},
      {std::string(64, 'a'), "/+BU/nrgy23GXDr5th1SCfQ5hR20PQulmXM33xVGaOs="},
      {std::string(1000, 'a'), "Qe3s5C1j6Nm/UVqbppMuHCDLyfWl0TRkWttdsblzfqM="},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(std::string("'sha256-") + c.base64 + "'",
              CspHashSource(c.data))
        << c.data.size() << " bytes";
  }
}

TEST(DigestTest, Base64Padding) {
  // The explicit length in the last row keeps its zero byte in the string.
  static const struct {
    std::string data;
    const char* base64;
  } kCases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.base64, Base64(c.data)) << c.data;
  }
}

}  // namespace
}  // namespace duotext
