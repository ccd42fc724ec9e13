#ifndef DUOTEXT_SUPPORT_CASE_FOLDING_H_
#define DUOTEXT_SUPPORT_CASE_FOLDING_H_

namespace duotext {

// Returns the simple case folding of the character "codePoint": the one
// character Unicode folds it to for caseless matching (A to a, the
// capital sharp s to the sharp s, the final sigma to sigma, the Kelvin
// sign to k), or "codePoint" itself. A fold that would take more than one
// character (the sharp s to ss) is not made, and the dotted capital I
// stays as it is, as simple folding leaves it.
unsigned FoldCase(unsigned codePoint);

}  // namespace duotext

#endif  // DUOTEXT_SUPPORT_CASE_FOLDING_H_
