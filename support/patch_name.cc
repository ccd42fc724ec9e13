/*
 * Turns a file name into the text a patch carries, quoting it only when some byte requires that;
 * the header form builds on the quoted form and adds the tab and stamp.
 */
#include "support/patch_name.h"

namespace duotext {
namespace {

// The letter of the escape that stands for "c", or 0 where octal does.
char EscapeLetter(unsigned char c) {
  switch (c) {
    case '\a':
      return 'a';
    case '\b':
      return 'b';
    case '\t':
      return 't';
    case '\n':
      return 'n';
    case '\v':
      return 'v';
    case '\f':
      return 'f';
    case '\r':
      return 'r';
    case '"':
      return '"';
    case '\\':
      return '\\';
  }
  return 0;
}

bool NeedsQuotes(unsigned char c) {
  return c < 0x20 || c >= 0x7f || c == '"' || c == '\\';
}

}  // namespace

std::string QuotedPatchName(std::string_view name) {
  bool plain = true;
  for (unsigned char c : name) {
    plain = plain && !NeedsQuotes(c);
  }
  // An empty name ends up here too and stays empty, without quotes.
  if (plain) {
    return std::string(name);
  }
  std::string quoted = "\"";
  for (unsigned char c : name) {
    if (!NeedsQuotes(c)) {
      quoted += static_cast<char>(c);
    } else if (char letter = EscapeLetter(c); letter != 0) {
      quoted += '\\';
      quoted += letter;
    } else {
      // Three digits even for small values, so a digit that follows in the name cannot join the
      // escape: 0xC3 gives 3, 0, 3.
      quoted += '\\';
      quoted += static_cast<char>('0' + (c >> 6));
      quoted += static_cast<char>('0' + ((c >> 3) & 7));
      quoted += static_cast<char>('0' + (c & 7));
    }
  }
  return quoted + '"';
}

std::string PatchHeaderName(std::string_view name, std::string_view stamp) {
  std::string header = QuotedPatchName(name);
  // A tab within the name is already escaped here, so a raw one can only end it.
  if (!stamp.empty() || name.find(' ') != std::string_view::npos) {
    header += '\t';
  }
  header += stamp;
  return header;
}

}  // namespace duotext
