#ifndef DUOTEXT_SUPPORT_FILES_H_
#define DUOTEXT_SUPPORT_FILES_H_

#include <string>
#include <string_view>

namespace duotext {

// True when "name" (the whole name) is an entry of the file system, links
// followed, that is not a directory. Nothing is opened: whether the file
// can be read shows when it is opened for reading.
bool FileExists(std::string_view name);

// True when "name" (the whole name) opens for reading and is not a
// directory: how an installed help file, which may only be read, counts
// as there. A failure is reported nowhere.
bool FileReadable(std::string_view name);

// The number of strings in the process environment.
int EnvironmentCount();

// The "n"-th environment string (from 1), the whole NAME=value text; empty
// when "n" is out of range.
std::string EnvironmentString(int n);

// The whole value of the environment variable whose name is "name"
// upper-cased (the strings themselves are not upper-cased): the text after
// the "=" of the first string that is that name, "=" and a value. A
// variable whose name merely begins with it is another variable. Empty
// when there is none.
std::string GetEnvValue(std::string_view name);

// The full path of the running program's file, whole (a cut path would
// name some other file); empty when the system does not tell it.
std::string ProgramPath();

}  // namespace duotext

#endif  // DUOTEXT_SUPPORT_FILES_H_
