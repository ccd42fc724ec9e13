#include "support/patch_name.h"

#include <gtest/gtest.h>

#include <string>

namespace duotext {
namespace {

// Each name as git writes it in "diff --git", "rename from" and the
// "---"/"+++" lines under its default core.quotePath.
TEST(PatchNameTest, QuotedAsGitQuotesIt) {
  static const struct {
    const char* what;
    std::string name;
    std::string quoted;
    std::string header;  // on a "---" or "+++" line with no stamp
  } kCases[] = {
      {"plain", "a/src/x.c", "a/src/x.c", "a/src/x.c"},
      {"a blank", "a/sp ace.txt", "a/sp ace.txt", "a/sp ace.txt\t"},
      {"a line feed", "a/new\nline.txt", "\"a/new\\nline.txt\"",
       "\"a/new\\nline.txt\""},
      {"a tab", "a/x\ty", "\"a/x\\ty\"", "\"a/x\\ty\""},
      {"a leading quote", "\"q.txt", "\"\\\"q.txt\"", "\"\\\"q.txt\""},
      {"a backslash", "a\\b", "\"a\\\\b\"", "\"a\\\\b\""},
      {"every lettered escape", "\a\b\t\n\v\f\r", "\"\\a\\b\\t\\n\\v\\f\\r\"",
       "\"\\a\\b\\t\\n\\v\\f\\r\""},
      {"other controls and DEL in octal", std::string("\x01\x1b\x7f", 3),
       "\"\\001\\033\\177\"", "\"\\001\\033\\177\""},
      {"a zero byte", std::string("a\0b", 3), "\"a\\000b\"", "\"a\\000b\""},
      {"UTF-8, byte by byte", "b/\xc3\xa9.txt", "\"b/\\303\\251.txt\"",
       "\"b/\\303\\251.txt\""},
      {"invalid bytes", "\xff\x80", "\"\\377\\200\"", "\"\\377\\200\""},
      {"quoted and a blank", "b/x y\tz", "\"b/x y\\tz\"", "\"b/x y\\tz\"\t"},
      {"the visible form of a line feed is a name of its own",
       "a/new^Jline.txt", "a/new^Jline.txt", "a/new^Jline.txt"},
      {"empty", "", "", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.quoted, QuotedPatchName(c.name)) << c.what;
    EXPECT_EQ(c.header, PatchHeaderName(c.name, "")) << c.what;
    // A stamp always follows a tab, and the tab alone ends the name.
    EXPECT_EQ(c.quoted + "\t2026-12-24 10:40:12.000000000 +0000",
              PatchHeaderName(c.name, "2026-12-24 10:40:12.000000000 +0000"))
        << c.what;
  }
}

// Every byte alone and between others: a quoted name holds only printable
// ASCII, and reading its escapes back gives the name, so two names never
// share a quoted form.
TEST(PatchNameTest, EveryByteReadsBack) {
  for (int c = 0; c < 256; ++c) {
    const std::string name = "x" + std::string(1, static_cast<char>(c)) + "y";
    const std::string quoted = QuotedPatchName(name);
    std::string back;
    if (quoted.front() != '"') {
      back = quoted;
    } else {
      ASSERT_EQ('"', quoted.back()) << c;
      for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        unsigned char q = static_cast<unsigned char>(quoted[i]);
        ASSERT_TRUE(q >= 0x20 && q < 0x7f) << c;
        if (q != '\\') {
          ASSERT_NE('"', q) << c;
          back += static_cast<char>(q);
          continue;
        }
        char e = quoted[++i];
        const std::string letters = "abtnvfr\"\\";
        const std::string bytes = "\a\b\t\n\v\f\r\"\\";
        if (std::size_t at = letters.find(e); at != std::string::npos) {
          back += bytes[at];
        } else {
          ASSERT_TRUE(e >= '0' && e <= '3') << c;
          back += static_cast<char>((e - '0') * 64 + (quoted[i + 1] - '0') * 8 +
                                    (quoted[i + 2] - '0'));
          i += 2;
        }
      }
    }
    EXPECT_EQ(name, back) << c;
  }
}

}  // namespace
}  // namespace duotext
