#ifndef DUOTEXT_TREES_GLOB_MATCH_H_
#define DUOTEXT_TREES_GLOB_MATCH_H_

#include <string>
#include <string_view>
#include <vector>

namespace duotext {

// True when "text" matches the shell glob "pattern": "*" stands for any
// run of bytes without a "/", "?" for one byte other than "/", "[...]"
// for one byte of a set (ranges "a-z", "!" or "^" first for the bytes
// not in it), "\" takes the next byte as it stands; "**" as a whole piece
// between slashes ("**/x", "a/**/x", "a/**") stands for any run of folders,
// none included, and elsewhere for any run of bytes, "/" included. Bytes
// are compared as they stand, case included.
bool GlobMatches(std::string_view pattern, std::string_view text);

// One rule of a .gitignore file.
struct IgnoreRule {
  std::string pattern;  // without its "!", leading "/" and trailing "/"
  bool negated;         // "!": an entry it matches is taken back in
  bool foldersOnly;     // a trailing "/": it matches folders alone
  bool anchored;        // it held a "/": matched against the path from
                        // the .gitignore's folder, else against the name
};

// The rules of a .gitignore file's text: one a line, blank lines and
// those starting with "#" left out, trailing blanks dropped ("\ " keeps
// one), "\#" and "\!" for a pattern that starts with either.
std::vector<IgnoreRule> ParseIgnoreRules(std::string_view text);

// The rules in force in one folder of a tree: those of the .gitignore
// files of the folders above it and of its own, outermost first, each with
// the path of its folder from the top ("" for the top, else ending in
// "/"). The last rule that matches an entry decides.
struct IgnoreLevel {
  std::string folder;
  std::vector<IgnoreRule> rules;
};

// True when the rules of "levels" leave out the entry "path" (from the
// top, its name last), a folder when "folder". A level counts only for
// the paths inside its folder.
bool IgnoredByRules(const std::vector<IgnoreLevel>& levels,
                    std::string_view path, bool folder);

}  // namespace duotext

#endif  // DUOTEXT_TREES_GLOB_MATCH_H_
