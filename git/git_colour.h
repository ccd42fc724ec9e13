#ifndef DUOTEXT_GIT_GIT_COLOUR_H_
#define DUOTEXT_GIT_GIT_COLOUR_H_

#include <optional>
#include <string>

namespace duotext {

// Whether git would colour its own diff where git runs this: by
// color.diff (or diff.color, or color.ui; "auto" when none is set), on a
// terminal or in the pager git runs, which it tells by GIT_PAGER_IN_USE,
// for a terminal that is not dumb; never when NO_COLOR is set.
bool GitWouldColour();

// The answer of git itself to "git config --get-colorbool color.diff
// <tty>": the git that runs this (GIT_EXEC_PATH) or the first in an
// absolute folder of the PATH. False when there is none or it fails.
bool AskGitForColour(bool tty);

// The same answer read from git's configuration files and the
// configuration git passes in the environment, in this process; none
// where they hold anything this does not read as git does (an include,
// a worktree's configuration, a form of a value it does not know), and
// git is to be asked.
std::optional<bool> ReadGitColour(bool tty);

// The path of the first executable "name" in an absolute folder of the
// PATH; empty when there is none.
std::string OnAbsolutePath(const std::string& name);

}  // namespace duotext

#endif  // DUOTEXT_GIT_GIT_COLOUR_H_
