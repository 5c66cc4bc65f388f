// The checked BGL reader: whole-file read, bounds-checked little-endian reads
// and narrower windows, each failing with a text that names the window, its
// file offset and the read that did not fit.
#include "scanner/bgl_reader.h"

#include <fmt/format.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace qhv {

// Loads a whole file into one vector, then reads it through spans that share those bytes instead
// of copying them. The positional reads check their range before touching the bytes, and the
// cursor reads are built on them, so a read that throws leaves the cursor where it was. A window
// carries its absolute start, which lets nested windows still report offsets in the file.
BglFile gf_readBglFile(const std::filesystem::path& path) {
  std::error_code ec;
  const bool regular = std::filesystem::is_regular_file(path, ec);
  // An error from either call lands in the same ec, so the one test below covers both.
  const std::uintmax_t size = regular && !ec ? std::filesystem::file_size(path, ec) : 0;
  if (ec || !regular) {
    throw std::runtime_error(fmt::format("cannot read BGL file {}: {}", path.string(),
                                         ec ? ec.message() : std::string("not a regular file")));
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(fmt::format("cannot read BGL file {}: {}", path.string(), std::strerror(errno)));
  BglFile file{path, std::vector<uint8_t>(static_cast<std::size_t>(size))};
  // A file that shrank since its size was taken gives a short read and ends here; an empty one
  // passes with no bytes.
  if (!in.read(reinterpret_cast<char*>(file.bytes.data()), static_cast<std::streamsize>(size))) {
    throw std::runtime_error(fmt::format("cannot read BGL file {}: read error", path.string()));
  }
  return file;
}

BglReader::BglReader(std::span<const uint8_t> bytes, const char* kind) : bytes_(bytes), kind_(kind) {}

// Only start_ is a file offset; position counts from the window. Asking 4 bytes at +54 of a
// 56-byte window fails, as 2 are left.
void BglReader::fail(std::size_t position, std::size_t count) const {
  throw BglFormatError(fmt::format("{} at file offset {:#x} ({} bytes): {} bytes at +{} run past its end", kind_,
                                   start_, bytes_.size(), count, position));
}

void BglReader::require(std::size_t position, std::size_t count) const {
  if (!holds(position, count)) fail(position, count);
}

uint8_t BglReader::u8At(std::size_t position) const {
  require(position, 1);
  return bytes_[position];
}

uint16_t BglReader::u16At(std::size_t position) const {
  require(position, 2);
  // Low byte first: 34 12 gives 0x1234.
  return static_cast<uint16_t>(bytes_[position] | (bytes_[position + 1] << 8));
}

uint32_t BglReader::u32At(std::size_t position) const {
  require(position, 4);
  const uint8_t* p = bytes_.data() + position;
  // Widened before shifting, since a byte of 0x80 or more shifted by 24 would not fit a signed
  // int.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

float BglReader::f32At(std::size_t position) const { return std::bit_cast<float>(u32At(position)); }

std::span<const uint8_t> BglReader::bytesAt(std::size_t position, std::size_t count) const {
  require(position, count);
  return bytes_.subspan(position, count);
}

uint16_t BglReader::u16() {
  const uint16_t value = u16At(cursor_);
  cursor_ += 2;
  return value;
}

uint32_t BglReader::u32() {
  const uint32_t value = u32At(cursor_);
  cursor_ += 4;
  return value;
}

float BglReader::f32() { return std::bit_cast<float>(u32()); }

void BglReader::skip(std::size_t count) {
  // Keeps the cursor within the window, which the unsigned subtraction in remaining() relies on.
  require(cursor_, count);
  cursor_ += count;
}

void BglReader::seek(std::size_t position) {
  // A count of 0 allows a position exactly at the end.
  require(position, 0);
  cursor_ = position;
}

BglReader BglReader::window(std::size_t position, std::size_t size, const char* kind) const {
  if (!holds(position, size)) {
    throw BglFormatError(
        fmt::format("{} at file offset {:#x} claims {} bytes, past the end of its {} at file offset {:#x} "
                    "({} bytes, ending at file offset {:#x})",
                    kind, start_ + position, size, kind_, start_, bytes_.size(), start_ + bytes_.size()));
  }
  return BglReader(bytes_.subspan(position, size), start_ + position, kind);
}

}  // namespace qhv
