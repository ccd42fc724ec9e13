#ifndef DUOTEXT_SUPPORT_FILES_H_
#define DUOTEXT_SUPPORT_FILES_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace duotext {

// The access with which FileExists opens a file: 0 read-only, 2 read and
// write. It is 2 at start; the command-line parser holds it at 0.
extern uint8_t fileOpenMode;

// True when "name" (the whole name) opens with the access of fileOpenMode
// and is not a directory. A failure is reported nowhere.
bool FileExists(std::string_view name);

// The number of strings in the process environment.
int EnvironmentCount();

// The "n"-th environment string (from 1), the whole NAME=value text cut to
// 255 characters; empty when "n" is out of range.
std::string EnvironmentString(int n);

// The value of the first environment string that begins with "name"
// upper-cased (the strings themselves are not upper-cased): the text after
// its first "=", or the whole string when it has none; empty when no string
// begins so.
std::string GetEnvValue(std::string_view name);

// The full path of the running program's file, whole (a cut path would
// name some other file); empty when the system does not tell it.
std::string ProgramPath();

}  // namespace duotext

#endif  // DUOTEXT_SUPPORT_FILES_H_
