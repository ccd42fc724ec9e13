#ifndef DUOTEXT_TREES_BINARY_PATCH_H_
#define DUOTEXT_TREES_BINARY_PATCH_H_

#include <string>

namespace duotext {

// The pieces of a git patch that carry a binary file's bytes, so that git
// apply rebuilds it: the object name the file has in git (for the patch's
// index line, which git apply checks against the file it patches), and
// the file's bytes as a "literal" hunk.

// The name git gives the bytes of the regular file open on "fd" (read from
// its start) as a blob: the SHA-1 of "blob <size>", a NUL and the bytes,
// in 40 hexadecimal digits. A failed read ends the program through
// IoErrorStop with "name".
std::string GitBlobName(int fd, const std::string& name);

// The object name of no file at all: forty zeros.
std::string NoBlobName();

// Writes to the report the hunk "literal <size>", the bytes of the file
// open on "fd" (read from its start) deflated as zlib does (in stored
// blocks) and in git's base-85 lines, and an empty line.
void WriteLiteralHunk(int fd, const std::string& name);

}  // namespace duotext

#endif  // DUOTEXT_TREES_BINARY_PATCH_H_
