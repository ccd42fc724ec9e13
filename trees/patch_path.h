#ifndef DUOTEXT_TREES_PATCH_PATH_H_
#define DUOTEXT_TREES_PATCH_PATH_H_

#include <string>
#include <string_view>

namespace duotext {

// "path" as a patch's header names it, for patch and git apply to read
// back the very bytes: as it stands when every byte is printable ASCII
// other than '"' and '\'; else in double quotes, with \a \b \t \n \v \f \r
// \" \\ and three octal digits for every other control byte and every byte
// past ASCII, as git writes names.
std::string TreePatchPath(std::string_view path);

}  // namespace duotext

#endif  // DUOTEXT_TREES_PATCH_PATH_H_
