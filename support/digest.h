#ifndef DUOTEXT_SUPPORT_DIGEST_H_
#define DUOTEXT_SUPPORT_DIGEST_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace duotext {

// The SHA-256 digest of "data" (FIPS 180-4).
std::array<uint8_t, 32> Sha256(std::string_view data);

// "data" in base64 with padding (RFC 4648, the standard alphabet).
std::string Base64(std::string_view data);

// The source of a Content-Security-Policy that allows exactly the text
// "data" as an inline script or style: "'sha256-" + its digest in base64
// + "'".
std::string CspHashSource(std::string_view data);

}  // namespace duotext

#endif  // DUOTEXT_SUPPORT_DIGEST_H_
