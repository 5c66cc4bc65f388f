// The one checked reader of BGL scenery files. A BGL file is outside input:
// its sizes, counts and offsets may lie. Every read goes through a
// `BglReader`, a window onto the file's bytes that checks each read and each
// narrower window against its own end and throws `BglFormatError` instead of
// reading past it, so no decoder does its own offset arithmetic unchecked.
// All numbers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qhv {

// A BGL file that is short, or whose sizes, counts or offsets point outside
// the file or outside the record that holds them.
class BglFormatError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// The bytes of one BGL file and where they came from.
struct BglFile {
  std::filesystem::path path;
  std::vector<uint8_t> bytes;
};

// Reads the whole file. Throws std::runtime_error "cannot read BGL file {}: {}"
// when it does not open or read.
BglFile gf_readBglFile(const std::filesystem::path& path);

// A window [start, start + size) onto a file's bytes with a read cursor.
// Positions are relative to the window's start; error texts name the window
// by its kind and its file offset. The bytes must outlive every reader.
class BglReader {
 public:
  // The whole of bytes; kind names it in error texts ("BGL file").
  explicit BglReader(std::span<const uint8_t> bytes, const char* kind = "BGL file");

  std::size_t size() const { return bytes_.size(); }
  // The file offset of the window's first byte.
  std::size_t fileOffset() const { return start_; }
  std::size_t position() const { return cursor_; }
  std::size_t remaining() const { return bytes_.size() - cursor_; }
  bool atEnd() const { return cursor_ == bytes_.size(); }
  // Whether count bytes from position lie inside the window.
  bool holds(std::size_t position, std::size_t count) const {
    return position <= bytes_.size() && count <= bytes_.size() - position;
  }

  // Reads at position without moving the cursor.
  uint8_t u8At(std::size_t position) const;
  uint16_t u16At(std::size_t position) const;
  uint32_t u32At(std::size_t position) const;
  float f32At(std::size_t position) const;
  std::span<const uint8_t> bytesAt(std::size_t position, std::size_t count) const;

  // Reads at the cursor and moves it on.
  uint16_t u16();
  uint32_t u32();
  float f32();
  void skip(std::size_t count);
  void seek(std::size_t position);

  // The narrower window of size bytes at position, named kind (a literal).
  // Throws when it does not lie wholly inside this one.
  BglReader window(std::size_t position, std::size_t size, const char* kind) const;

 private:
  BglReader(std::span<const uint8_t> bytes, std::size_t start, const char* kind)
      : bytes_(bytes), start_(start), kind_(kind) {}
  // Throws unless count bytes from position lie inside the window.
  void require(std::size_t position, std::size_t count) const;
  [[noreturn]] void fail(std::size_t position, std::size_t count) const;

  std::span<const uint8_t> bytes_;
  std::size_t start_ = 0;
  std::size_t cursor_ = 0;
  const char* kind_;
};

}  // namespace qhv
