/*
 * Gives the bytes of an open file the two forms a git patch needs: a blob name and a "literal"
 * hunk. Both functions take the size from fstat and read by explicit offset, so they neither
 * depend on the descriptor's position nor move it. GitBlobName feeds a header and the bytes to
 * Sha1; WriteLiteralHunk wraps the bytes in a zlib stream of stored blocks and passes it through
 * Base85Lines to the report.
 */
#include "trees/binary_patch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/io_stop.h"
#include "platform/report_output.h"

namespace duotext {
namespace {

constexpr std::size_t kChunk = 1 << 16;

// Reads up to "size" bytes at "offset"; the count read.
std::size_t ReadAt(int fd, char* bytes, std::size_t size, uint64_t offset,
                   const std::string& name) {
  // pread may give fewer bytes than asked, so the loop goes on until "size" is reached or the file
  // ends. A count below "size" thus means the end of the file, which WriteLiteralHunk relies on.
  std::size_t done = 0;
  while (done < size) {
    ssize_t n =
        pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      IoErrorStop(errno, name);
    }
    if (n == 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return done;
}

uint64_t SizeOf(int fd, const std::string& name) {
  struct stat info;
  if (fstat(fd, &info) != 0) {
    IoErrorStop(errno, name);
  }
  return static_cast<uint64_t>(info.st_size);
}

// SHA-1 (FIPS 180-4), the hash git names its objects by.
class Sha1 {
 public:
  void Add(const unsigned char* bytes, std::size_t size) {
    length_ += size;
    for (std::size_t i = 0; i < size; ++i) {
      block_[used_++] = bytes[i];
      if (used_ == 64) {
        Compress();
        used_ = 0;
      }
    }
  }
  std::string Hex() {
    // Taken before the padding, since Add counts padding bytes in length_ too. The padding also
    // changes state_, so an object gives one digest.
    const uint64_t bits = length_ * 8;
    const unsigned char one = 0x80;
    Add(&one, 1);
    const unsigned char zero = 0;
    // Leaves eight bytes for the length. After 55 bytes the 0x80 makes 56 and no zero is needed;
    // after 56 it makes 57, and 63 zeros run on to byte 56 of the next block.
    while (used_ != 56) {
      Add(&zero, 1);
    }
    unsigned char tail[8];
    for (int i = 0; i < 8; ++i) {
      tail[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    }
    // Fills the block to 64, so that Add compresses it and state_ is final before the digits are
    // read.
    Add(tail, 8);
    std::string hex;
    static const char kDigits[] = "0123456789abcdef";
    for (uint32_t word : state_) {
      for (int shift = 28; shift >= 0; shift -= 4) {
        hex += kDigits[(word >> shift) & 15];
      }
    }
    return hex;
  }

 private:
  static uint32_t Rotate(uint32_t x, int n) { return x << n | x >> (32 - n); }
  void Compress() {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
      // Widened first, as a byte promoted to int could be shifted into the sign bit.
      w[i] = uint32_t{block_[4 * i]} << 24 | uint32_t{block_[4 * i + 1]} << 16 |
             uint32_t{block_[4 * i + 2]} << 8 | uint32_t{block_[4 * i + 3]};
    }
    for (int i = 16; i < 80; ++i) {
      w[i] = Rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    }
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3],
             e = state_[4];
    for (int i = 0; i < 80; ++i) {
      uint32_t f;
      uint32_t k;
      if (i < 20) {
        f = (b & c) | (~b & d);
        k = 0x5a827999;
      } else if (i < 40) {
        f = b ^ c ^ d;
        k = 0x6ed9eba1;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8f1bbcdc;
      } else {
        f = b ^ c ^ d;
        k = 0xca62c1d6;
      }
      uint32_t next = Rotate(a, 5) + f + e + k + w[i];
      e = d;
      d = c;
      c = Rotate(b, 30);
      b = a;
      a = next;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
  }

  uint32_t state_[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476,
                        0xc3d2e1f0};
  unsigned char block_[64] = {};
  std::size_t used_ = 0;
  uint64_t length_ = 0;
};

// Git's base-85 lines: each of at most 52 bytes, led by its length ('A'
// to 'Z' for 1 to 26, 'a' to 'z' for 27 to 52), then five characters for
// every four bytes, the last four padded with zeros.
class Base85Lines {
 public:
  // Bytes left over wait for the next call, so the lines don't depend on how the stream is cut
  // into calls; the caller must end with Flush.
  void Add(const unsigned char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      line_[used_++] = bytes[i];
      if (used_ == kLineBytes) {
        Flush();
      }
    }
  }
  void Flush() {
    // A stream that ends on a full line leaves nothing here, and a line of no bytes has no length
    // letter.
    if (used_ == 0) {
      return;
    }
    static const char kAlphabet[] =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
        "!#$%&()*+-;<=>?@^_`{|}~";
    std::string text(1, used_ <= 26 ? static_cast<char>('A' + used_ - 1)
                                    : static_cast<char>('a' + used_ - 27));
    for (std::size_t i = 0; i < used_; i += 4) {
      uint32_t value = 0;
      for (std::size_t k = 0; k < 4; ++k) {
        // Five bytes give "E" and ten characters; the letter tells the reader to drop the three
        // zeros.
        value = value << 8 | (i + k < used_ ? line_[i + k] : 0);
      }
      char group[5];
      // The remainder is the lowest digit, so the group is filled from its end. Five digits are
      // enough, as 85^5 is above 2^32.
      for (int k = 4; k >= 0; --k) {
        group[k] = kAlphabet[value % 85];
        value /= 85;
      }
      text.append(group, 5);
    }
    ReportLine(text);
    used_ = 0;
  }

 private:
  static constexpr std::size_t kLineBytes = 52;
  unsigned char line_[kLineBytes] = {};
  std::size_t used_ = 0;
};

}  // namespace

std::string NoBlobName() { return std::string(40, '0'); }

std::string GitBlobName(int fd, const std::string& name) {
  const uint64_t size = SizeOf(fd, name);
  Sha1 hash;
  const std::string header = "blob " + std::to_string(size);
  // The extra byte is the NUL that c_str() ends with, which belongs to the hashed header.
  hash.Add(reinterpret_cast<const unsigned char*>(header.c_str()),
           header.size() + 1);
  static char buffer[kChunk];
  uint64_t offset = 0;
  for (std::size_t n;
       offset < size && (n = ReadAt(fd, buffer, kChunk, offset, name)) > 0;
       offset += n) {
    hash.Add(reinterpret_cast<const unsigned char*>(buffer), n);
  }
  return hash.Hex();
}

void WriteLiteralHunk(int fd, const std::string& name) {
  const uint64_t size = SizeOf(fd, name);
  ReportText("literal ");
  ReportNumber(static_cast<int64_t>(size));
  ReportLineEnd();
  Base85Lines lines;
  // zlib's header: deflate, a 32 KiB window, no dictionary, fastest.
  const unsigned char header[2] = {0x78, 0x01};
  lines.Add(header, 2);
  uint32_t a = 1;
  uint32_t b = 0;
  // One less than kChunk, because a stored block's length field has 16 bits.
  static char buffer[kChunk - 1];
  uint64_t offset = 0;
  // Stored blocks of at most 65535 bytes; an empty file is one empty
  // final block.
  do {
    std::size_t n = ReadAt(fd, buffer, sizeof buffer, offset, name);
    offset += n;
    // A file of exactly 65535 bytes is one final block; one of 65536 is a full block and a final
    // one of a single byte.
    const bool last = offset >= size || n < sizeof buffer;
    // The final flag, then the length and its complement, low byte first: a last block of 3 bytes
    // starts 01 03 00 fc ff.
    const unsigned char block[5] = {
        static_cast<unsigned char>(last ? 1 : 0),
        static_cast<unsigned char>(n & 0xff),
        static_cast<unsigned char>(n >> 8),
        static_cast<unsigned char>(~n & 0xff),
        static_cast<unsigned char>((~n >> 8) & 0xff)};
    lines.Add(block, 5);
    lines.Add(reinterpret_cast<const unsigned char*>(buffer), n);
    for (std::size_t i = 0; i < n; ++i) {
      // Adler-32 of the file's bytes alone, without the block headers. "b" adds the "a" just
      // updated: the single byte 97 makes both 98.
      a = (a + static_cast<unsigned char>(buffer[i])) % 65521;
      b = (b + a) % 65521;
    }
    if (last) {
      break;
    }
  } while (true);
  const uint32_t adler = b << 16 | a;
  const unsigned char check[4] = {static_cast<unsigned char>(adler >> 24),
                                  static_cast<unsigned char>(adler >> 16),
                                  static_cast<unsigned char>(adler >> 8),
                                  static_cast<unsigned char>(adler)};
  lines.Add(check, 4);
  // Writes the last, partly filled line, which must come before the empty line that ends the hunk.
  lines.Flush();
  ReportLineEnd();
}

}  // namespace duotext
