/*
 * Matches paths against glob patterns and applies lists of ignore rules made of them. Match walks
 * pattern and text together and calls itself at each "*" to try the places where the rest could go
 * on. ParseIgnoreRules strips a line's markers into flags, and IgnoredByRules uses these flags to
 * choose the text that GlobMatches gets.
 */
#include "trees/glob_match.h"

namespace duotext {
namespace {

// Matches the set that starts at pattern[0] == '[' against "c". Sets
// "*length" to the set's length in the pattern, 0 when it is not closed
// (then the "[" is a byte of its own).
bool SetMatches(std::string_view pattern, unsigned char c,
                std::size_t* length) {
  std::size_t i = 1;
  bool negated = false;
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
    negated = true;
    ++i;
  }
  bool found = false;
  bool first = true;
  for (; i < pattern.size(); ++i) {
    unsigned char low = static_cast<unsigned char>(pattern[i]);
    // A "]" that comes first is a member, not the end: "[]a]" takes "]" or "a".
    if (low == ']' && !first) {
      *length = i + 1;
      return found != negated;
    }
    first = false;
    if (low == '\\' && i + 1 < pattern.size()) {
      low = static_cast<unsigned char>(pattern[++i]);
    }
    unsigned char high = low;
    // A "-" just before the "]" is a plain member, so "[a-]" takes "a" or "-".
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' &&
        pattern[i + 2] != ']') {
      high = static_cast<unsigned char>(pattern[i + 2]);
      i += 2;
      if (high == '\\' && i + 1 < pattern.size()) {
        high = static_cast<unsigned char>(pattern[++i]);
      }
    }
    if (c >= low && c <= high) {
      found = true;
    }
  }
  *length = 0;
  return false;
}

bool Match(std::string_view pattern, std::string_view text, bool pieceStart) {
  while (!pattern.empty()) {
    const char p = pattern.front();
    if (p == '*') {
      std::size_t stars = pattern.find_first_not_of('*');
      std::string_view rest = stars == std::string_view::npos
                                  ? std::string_view()
                                  : pattern.substr(stars);
      const bool wholePiece =
          pieceStart &&
          (stars == std::string_view::npos ? pattern.size() >= 2 : stars >= 2);
      if (wholePiece && !rest.empty() && rest.front() == '/') {
        // "**/": no folder, or any run of whole folders.
        rest.remove_prefix(1);
        for (std::size_t i = 0;; ++i) {
          if (Match(rest, text.substr(i), true)) {
            return true;
          }
          i = text.find('/', i);
          if (i == std::string_view::npos) {
            return false;
          }
        }
      }
      const bool crossesFolders =
          stars == std::string_view::npos ? pattern.size() >= 2 : stars >= 2;
      for (std::size_t i = 0; i <= text.size(); ++i) {
        if (Match(rest, text.substr(i), false)) {
          return true;
        }
        if (i < text.size() && text[i] == '/' && !crossesFolders) {
          return false;
        }
      }
      return false;
    }
    if (text.empty()) {
      return false;
    }
    const unsigned char t = static_cast<unsigned char>(text.front());
    std::size_t used = 1;
    if (p == '?') {
      if (t == '/') {
        return false;
      }
    } else if (p == '[') {
      std::size_t length = 0;
      bool in = SetMatches(pattern, t, &length);
      if (length == 0) {
        if (t != '[') {
          return false;
        }
      } else {
        // Even a negated set such as "[!a]" doesn't take a slash.
        if (!in || t == '/') {
          return false;
        }
        used = length;
      }
    } else if (p == '\\' && pattern.size() > 1) {
      if (static_cast<unsigned char>(pattern[1]) != t) {
        return false;
      }
      used = 2;
    } else if (static_cast<unsigned char>(p) != t) {
      return false;
    }
    pieceStart = t == '/';
    pattern.remove_prefix(used);
    text.remove_prefix(1);
  }
  return text.empty();
}

}  // namespace

bool GlobMatches(std::string_view pattern, std::string_view text) {
  return Match(pattern, text, true);
}

std::vector<IgnoreRule> ParseIgnoreRules(std::string_view text) {
  std::vector<IgnoreRule> rules;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view()
                                         : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    // A blank after a backslash stays: "a\" with two blanks loses one, and Match reads the other
    // as a plain blank.
    while (!line.empty() && line.back() == ' ' &&
           !(line.size() >= 2 && line[line.size() - 2] == '\\')) {
      line.remove_suffix(1);
    }
    if (line.empty() || line.front() == '#') {
      continue;
    }
    IgnoreRule rule{"", false, false, false};
    if (line.front() == '!') {
      rule.negated = true;
      line.remove_prefix(1);
    } else if (line.size() >= 2 && line[0] == '\\' &&
               (line[1] == '!' || line[1] == '#')) {
      line.remove_prefix(1);
    }
    // Must come before the search for a slash below, or "build/" would be anchored like "/build"
    // and no longer match by name at any depth.
    if (!line.empty() && line.back() == '/') {
      rule.foldersOnly = true;
      line.remove_suffix(1);
    }
    if (line.find('/') != std::string_view::npos) {
      rule.anchored = true;
      if (line.front() == '/') {
        line.remove_prefix(1);
      }
    }
    if (line.empty()) {
      continue;
    }
    rule.pattern = std::string(line);
    rules.push_back(std::move(rule));
  }
  return rules;
}

// Judges "path" alone, not the folders above it: with the rule "build/", the file "build/x" gives
// false.
bool IgnoredByRules(const std::vector<IgnoreLevel>& levels,
                    std::string_view path, bool folder) {
  std::size_t slash = path.rfind('/');
  std::string_view name =
      slash == std::string_view::npos ? path : path.substr(slash + 1);
  bool ignored = false;
  for (const IgnoreLevel& level : levels) {
    // An anchored pattern has lost its leading slash, so a folder needs its closing one: "src/"
    // leaves "a.c" of "src/a.c".
    if (!path.starts_with(level.folder)) {
      continue;
    }
    std::string_view below = path.substr(level.folder.size());
    for (const IgnoreRule& rule : level.rules) {
      if (rule.foldersOnly && !folder) {
        continue;
      }
      if (GlobMatches(rule.pattern, rule.anchored ? below : name)) {
        // The last match decides, so the order of levels and rules counts: "*.o" and then
        // "!keep.o" leaves keep.o not ignored.
        ignored = !rule.negated;
      }
    }
  }
  return ignored;
}

}  // namespace duotext
