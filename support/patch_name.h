#ifndef DUOTEXT_SUPPORT_PATCH_NAME_H_
#define DUOTEXT_SUPPORT_PATCH_NAME_H_

#include <string>
#include <string_view>

namespace duotext {

// Returns "name" as patch and git apply read a file name: as it stands
// when every byte is printable ASCII other than '"' and '\'; else inside
// double quotes, with \a \b \t \n \v \f \r \" \\ for those bytes and three
// octal digits (\177, \303) for every other control byte and every byte
// past ASCII. This is how git writes a name under its default
// core.quotePath, so that the name read back is the very bytes given and
// no name can be read as another.
std::string QuotedPatchName(std::string_view name);

// The name of a "---" or "+++" line of a patch: quoted as QuotedPatchName
// says, then a tab and "stamp" when there is one; without one, a tab still
// where "name" holds a blank, so that patch takes the blank as part of the
// name, not as its end (as git and diff write such a name).
std::string PatchHeaderName(std::string_view name, std::string_view stamp);

}  // namespace duotext

#endif  // DUOTEXT_SUPPORT_PATCH_NAME_H_
