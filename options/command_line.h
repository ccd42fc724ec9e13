#ifndef DUOTEXT_OPTIONS_COMMAND_LINE_H_
#define DUOTEXT_OPTIONS_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace duotext {

// Makes "words" the program's command line: the arguments after the
// program's name, as the shell delivered them (nothing is split again).
// main calls it once, before anything reads the words.
void SetCommandWords(std::vector<std::string> words);

// The number of words on the command line.
int CommandWordCount();

// The "n"-th word (from 1); empty when "n" is out of range.
std::string CommandWord(int n);

}  // namespace duotext

#endif  // DUOTEXT_OPTIONS_COMMAND_LINE_H_
