// Zip archives through libzip's C API: a reader that lists the entries of an
// archive and streams one entry's content in chunks, a writer that builds an
// archive from buffers in memory and writes it when closed, and the check
// that an entry name stays inside the folder it is unpacked into. Both
// classes own their libzip handle and release it in their destructor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

struct zip;

namespace qhv {

// A libzip failure: its text, and libzip's error number (ZIP_ER_*).
class ZipError : public std::runtime_error {
 public:
  ZipError(int code, const std::string& text) : std::runtime_error(text), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// Results of ZipReader::extract besides 0 (success) and libzip's positive
// error numbers.
inline constexpr int zipWriteFailed = -1;   // the output stream refused the bytes
inline constexpr int zipSizeMismatch = -2;  // the entry gave more or fewer bytes than it declares

// True when nameIn, unpacked below a folder, stays inside it: not empty, not
// absolute (no leading '/' or '\', no drive letter), and no part between
// separators ('/' or '\') that climbs up ("..", or dots and blanks that
// Windows reads as "..").
bool gf_zipEntryNameIsSafe(std::string_view nameIn);

class ZipReader {
 public:
  // Opens the archive at path read-only; throws ZipError when it cannot.
  explicit ZipReader(const std::filesystem::path& path);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  std::size_t entryCount() const;
  // The entry's name as stored (UTF-8); throws ZipError for an index out of range.
  std::string entryName(std::size_t index) const;
  // The uncompressed size the archive declares for the entry.
  std::uint64_t entrySize(std::size_t index) const;
  // A folder entry (its name ends in '/').
  bool isFolder(std::size_t index) const;

  // Writes the entry's content to out in blocks of at most chunkBytes. 0 on
  // success; otherwise libzip's error number (a damaged entry, a checksum
  // that does not match), zipWriteFailed or zipSizeMismatch.
  int extract(std::size_t index, std::ostream& out, std::size_t chunkBytes) const;

 private:
  zip* archive_;
};

class ZipWriter {
 public:
  // Starts a new archive at path (an existing file is replaced when close()
  // succeeds); throws ZipError when it cannot.
  explicit ZipWriter(const std::filesystem::path& path);
  // Discards the archive when close() was not called or failed.
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Adds a compressed entry nameIn with content, deflated at
  // compressionLevel (1 fastest .. 9 smallest; 0 libzip's default). Throws
  // std::invalid_argument for a name that gf_zipEntryNameIsSafe refuses,
  // ZipError when libzip refuses it (a name already in the archive, for one).
  void addFile(std::string_view nameIn, std::string content, uint32_t compressionLevel = 0);
  // Writes the archive; throws ZipError when that fails. An archive without
  // entries writes no file (libzip removes an existing one).
  void close();

 private:
  zip* archive_;
  // The entries' bytes, which libzip reads only when the archive is closed.
  std::list<std::string> contents_;
};

}  // namespace qhv
