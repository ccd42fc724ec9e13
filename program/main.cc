#include <string>
#include <vector>

#include "options/command_line.h"
#include "platform/io_stop.h"
#include "program/driver.h"

int main(int argc, char** argv) {
  duotext::StopWhenMemoryRunsOut();
  // The words are the arguments as the shell delivered them.
  duotext::SetCommandWords(std::vector<std::string>(argv + 1, argv + argc));
  return duotext::RunProgram();
}
