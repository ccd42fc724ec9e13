#ifndef DUOTEXT_TESTING_CTYPE_LOCALE_H_
#define DUOTEXT_TESTING_CTYPE_LOCALE_H_

#include <clocale>
#include <string>

namespace duotext {

// Puts "name" in force for LC_CTYPE while it lives; false when the system
// lacks it.
class CtypeLocale {
 public:
  explicit CtypeLocale(const char* name)
      : saved_(std::setlocale(LC_CTYPE, nullptr)),
        found_(std::setlocale(LC_CTYPE, name) != nullptr) {}
  ~CtypeLocale() { std::setlocale(LC_CTYPE, saved_.c_str()); }
  bool found() const { return found_; }

 private:
  std::string saved_;
  bool found_;
};

}  // namespace duotext

#endif  // DUOTEXT_TESTING_CTYPE_LOCALE_H_
