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

BglFile gf_readBglFile(const std::filesystem::path& PATH) {
  std::error_code ec;
  const bool regular = std::filesystem::is_regular_file(PATH, ec);
  const std::uintmax_t size = regular && !ec ? std::filesystem::file_size(PATH, ec) : 0;
  if (ec || !regular) {
    throw std::runtime_error(fmt::format("cannot read BGL file {}: {}", PATH.string(),
                                         ec ? ec.message() : std::string("not a regular file")));
  }
  std::ifstream in(PATH, std::ios::binary);
  if (!in) throw std::runtime_error(fmt::format("cannot read BGL file {}: {}", PATH.string(), std::strerror(errno)));
  BglFile file{PATH, std::vector<uint8_t>(static_cast<std::size_t>(size))};
  if (!in.read(reinterpret_cast<char*>(file.bytes.data()), static_cast<std::streamsize>(size))) {
    throw std::runtime_error(fmt::format("cannot read BGL file {}: read error", PATH.string()));
  }
  return file;
}

BglReader::BglReader(std::span<const uint8_t> BYTES, const char* KIND) : bytes_(BYTES), kind_(KIND) {}

void BglReader::fail(std::size_t POSITION, std::size_t COUNT) const {
  throw BglFormatError(fmt::format("{} at file offset {:#x} ({} bytes): {} bytes at +{} run past its end", kind_,
                                   start_, bytes_.size(), COUNT, POSITION));
}

void BglReader::require(std::size_t POSITION, std::size_t COUNT) const {
  if (!holds(POSITION, COUNT)) fail(POSITION, COUNT);
}

uint8_t BglReader::u8At(std::size_t POSITION) const {
  require(POSITION, 1);
  return bytes_[POSITION];
}

uint16_t BglReader::u16At(std::size_t POSITION) const {
  require(POSITION, 2);
  return static_cast<uint16_t>(bytes_[POSITION] | (bytes_[POSITION + 1] << 8));
}

uint32_t BglReader::u32At(std::size_t POSITION) const {
  require(POSITION, 4);
  const uint8_t* p = bytes_.data() + POSITION;
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

float BglReader::f32At(std::size_t POSITION) const { return std::bit_cast<float>(u32At(POSITION)); }

std::span<const uint8_t> BglReader::bytesAt(std::size_t POSITION, std::size_t COUNT) const {
  require(POSITION, COUNT);
  return bytes_.subspan(POSITION, COUNT);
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

void BglReader::skip(std::size_t COUNT) {
  require(cursor_, COUNT);
  cursor_ += COUNT;
}

void BglReader::seek(std::size_t POSITION) {
  require(POSITION, 0);
  cursor_ = POSITION;
}

BglReader BglReader::window(std::size_t POSITION, std::size_t SIZE, const char* KIND) const {
  if (!holds(POSITION, SIZE)) {
    throw BglFormatError(
        fmt::format("{} at file offset {:#x} claims {} bytes, past the end of its {} at file offset {:#x} "
                    "({} bytes, ending at file offset {:#x})",
                    KIND, start_ + POSITION, SIZE, kind_, start_, bytes_.size(), start_ + bytes_.size()));
  }
  return BglReader(bytes_.subspan(POSITION, SIZE), start_ + POSITION, KIND);
}

}  // namespace qhv
