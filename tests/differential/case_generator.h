// Seeded random cases for running duotext against its model: two input
// files, a command line spelled in one of the many accepted ways, and the
// switches that command line means.
#ifndef DUOTEXT_TESTS_DIFFERENTIAL_CASE_GENERATOR_H_
#define DUOTEXT_TESTS_DIFFERENTIAL_CASE_GENERATOR_H_

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "testing/model.h"

namespace duotext {

// One input as it lies in the case directory.
struct CaseFile {
  std::string fileName;  // name inside the case directory
  std::string bytes;
  time_t mtime = 0;
};

// One run of the program and what it must do.
struct DiffCase {
  uint64_t seed = 0;
  std::vector<CaseFile> files;         // written into the case directory
  std::optional<CaseFile> stdinFile;   // fed to standard input when set
  std::vector<std::string> args;       // argv[1..], as typed
  std::optional<std::string> heapEnv;  // value of DUOTEXT_HEAP
  ModelOptions options;                // the meaning of "args" and "heapEnv"
  std::string pathA;  // header path of file a, "(standard input)" for stdin
  std::string pathB;
  std::string bytesA;  // the contents file a and file b stand for
  std::string bytesB;
  time_t mtimeA = 0;
  time_t mtimeB = 0;
};

// Returns the case for "seed". "dir" is the absolute, symlink-free
// directory the case will run in (the current directory of the program);
// some file names are typed relative to it, some absolute.
DiffCase GenerateCase(uint64_t seed, const std::string& dir);

}  // namespace duotext

#endif  // DUOTEXT_TESTS_DIFFERENTIAL_CASE_GENERATOR_H_
