/*
 * Calls StopWhenMemoryRunsOut before allocating the argument strings, then exits with
 * RunExternalDiff's result.
 */
#include <string>
#include <vector>

#include "git/external_diff.h"
#include "platform/io_stop.h"

int main(int argc, char** argv) {
  duotext::StopWhenMemoryRunsOut();
  return duotext::RunExternalDiff(
      std::vector<std::string>(argv + 1, argv + argc));
}
