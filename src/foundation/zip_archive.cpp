// The RAII wrapper over libzip: opening, listing and streaming entries of an
// archive, building one from buffers, and the entry-name check.
#include "foundation/zip_archive.h"

#include <fmt/format.h>
#include <zip.h>

#include <algorithm>
#include <vector>

namespace qhv {

namespace {

// The text of a libzip error number.
std::string lf_zipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // The text belongs to the error object, so it is copied before zip_error_fini releases it.
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// A part of an entry name that climbs out of its folder: "..", or only dots
// and blanks with at least two dots (Windows drops trailing dots and blanks).
bool lf_climbsUp(std::string_view part) {
  // An empty part, as between the slashes of "a//b", passes this line but has no dots, so it does
  // not count as climbing; neither does a single ".".
  if (part.find_first_not_of(". ") != std::string_view::npos) return false;
  std::size_t dots = 0;
  for (char c : part) dots += c == '.' ? 1 : 0;
  return dots >= 2;
}

zip_uint64_t lf_checkedIndex(zip_t* archive, std::size_t index) {
  // A negative count is tested first, because the cast would turn it into a huge limit that lets
  // any index through.
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0 || index >= static_cast<zip_uint64_t>(count))
    throw ZipError(ZIP_ER_INVAL, fmt::format("no zip entry {}", index));
  return index;
}

}  // namespace

bool gf_zipEntryNameIsSafe(std::string_view nameIn) {
  if (nameIn.empty() || nameIn.front() == '/' || nameIn.front() == '\\') return false;
  // addFile hands the name to libzip as a C string, which would end at the NUL and differ from the
  // name checked here.
  if (nameIn.find('\0') != std::string_view::npos) return false;
  if (nameIn.size() >= 2 && nameIn[1] == ':') return false;
  std::size_t begin = 0;
  // The bound includes size() so that a last, empty part is still a valid substr. For "a/.." the
  // parts are 0..1 "a" and 2..4 "..", and the second one refuses the name.
  while (begin <= nameIn.size()) {
    const std::size_t end = std::min(nameIn.find_first_of("/\\", begin), nameIn.size());
    if (lf_climbsUp(nameIn.substr(begin, end - begin))) return false;
    begin = end + 1;
  }
  return true;
}

// ---- ZipReader

ZipReader::ZipReader(const std::filesystem::path& path) : archive_(nullptr) {
  int code = ZIP_ER_OK;
  archive_ = zip_open(path.c_str(), ZIP_RDONLY, &code);
  // Without a handle there is no archive to ask for the error, so the text is made from the code
  // alone.
  if (!archive_) throw ZipError(code, fmt::format("cannot open {}: {}", path.string(), lf_zipErrorText(code)));
}

ZipReader::~ZipReader() {
  if (archive_) zip_discard(archive_);
}

std::size_t ZipReader::entryCount() const {
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  return count < 0 ? 0 : static_cast<std::size_t>(count);
}

std::string ZipReader::entryName(std::size_t index) const {
  const char* name = zip_get_name(archive_, lf_checkedIndex(archive_, index), 0);
  if (!name) throw ZipError(zip_error_code_zip(zip_get_error(archive_)), zip_strerror(archive_));
  return name;
}

std::uint64_t ZipReader::entrySize(std::size_t index) const {
  zip_stat_t stat;
  zip_stat_init(&stat);
  // libzip flags which fields of stat it filled in, so the size is used only when its bit is set.
  if (zip_stat_index(archive_, lf_checkedIndex(archive_, index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
    throw ZipError(zip_error_code_zip(zip_get_error(archive_)), zip_strerror(archive_));
  return stat.size;
}

bool ZipReader::isFolder(std::size_t index) const {
  const std::string name = entryName(index);
  return !name.empty() && name.back() == '/';
}

// Failures come out in two ways: a bad index or an unknown size throws from entrySize before
// anything is opened, while later failures are returned. Blocks written before a failure stay in
// out, so the caller has to drop the partial output.
int ZipReader::extract(std::size_t index, std::ostream& out, std::size_t chunkBytes) const {
  const std::uint64_t declared = entrySize(index);
  zip_file_t* file = zip_fopen_index(archive_, lf_checkedIndex(archive_, index), 0);
  if (!file) return zip_error_code_zip(zip_get_error(archive_));

  // A buffer of no bytes would make zip_fread return 0, which the loop takes for the end of the
  // entry.
  std::vector<char> buffer(chunkBytes == 0 ? 1 : chunkBytes);
  std::uint64_t total = 0;
  int result = 0;
  for (;;) {
    const zip_int64_t got = zip_fread(file, buffer.data(), buffer.size());
    if (got < 0) {
      result = zip_error_code_zip(zip_file_get_error(file));
      // A failed read must not return 0, which means success.
      if (result == ZIP_ER_OK) result = ZIP_ER_READ;
      break;
    }
    if (got == 0) break;
    total += static_cast<std::uint64_t>(got);
    // Checked before the write, so out never gets more than the declared size. With 10 bytes
    // declared and blocks of 4, the third block brings total to 12 and is not written; out holds
    // 8.
    if (total > declared) {
      result = zipSizeMismatch;
      break;
    }
    if (!out.write(buffer.data(), static_cast<std::streamsize>(got))) {
      result = zipWriteFailed;
      break;
    }
  }
  zip_fclose(file);
  // An entry that is too short shows only at its end; an earlier error keeps its own code.
  if (result == 0 && total != declared) result = zipSizeMismatch;
  return result;
}

// ---- ZipWriter

ZipWriter::ZipWriter(const std::filesystem::path& path) : archive_(nullptr) {
  int code = ZIP_ER_OK;
  archive_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive_) throw ZipError(code, fmt::format("cannot create {}: {}", path.string(), lf_zipErrorText(code)));
}

ZipWriter::~ZipWriter() {
  // close() sets the handle to null whether it succeeds or throws, so nothing is released twice.
  if (archive_) zip_discard(archive_);
}

void ZipWriter::addFile(std::string_view nameIn, std::string content, uint32_t compressionLevel) {
  if (!archive_) throw ZipError(ZIP_ER_INVAL, "the archive is closed");
  if (!gf_zipEntryNameIsSafe(nameIn))
    throw std::invalid_argument(fmt::format("zip entry name leaves its folder: {}", nameIn));
  // libzip gets a pointer to these bytes, not a copy, so they must keep their address until the
  // archive is closed or discarded. A list never moves its elements when it grows; a vector would.
  contents_.push_back(std::move(content));
  const std::string& bytes = contents_.back();
  zip_source_t* source = zip_source_buffer(archive_, bytes.data(), bytes.size(), 0);
  if (!source) {
    contents_.pop_back();
    throw ZipError(zip_error_code_zip(zip_get_error(archive_)), zip_strerror(archive_));
  }
  const std::string name(nameIn);
  const zip_int64_t index = zip_file_add(archive_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // The archive takes over the source only when the add succeeds. After a failure it is freed
    // here, before the bytes it points to are dropped.
    zip_source_free(source);
    contents_.pop_back();
    throw ZipError(zip_error_code_zip(zip_get_error(archive_)),
                   fmt::format("cannot add {}: {}", name, zip_strerror(archive_)));
  }
  if (compressionLevel != 0 &&
      zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, compressionLevel) != 0) {
    // The entry is already in the archive at this point, so its bytes stay in contents_, and a
    // later close() would still write it.
    throw ZipError(zip_error_code_zip(zip_get_error(archive_)),
                   fmt::format("cannot set the compression of {}: {}", name, zip_strerror(archive_)));
  }
}

void ZipWriter::close() {
  if (!archive_) throw ZipError(ZIP_ER_INVAL, "the archive is closed");
  if (zip_close(archive_) != 0) {
    // The code and text are copied first, because they belong to the archive that zip_discard
    // frees. A failed zip_close leaves the handle open, so it has to be discarded here.
    const ZipError error(zip_error_code_zip(zip_get_error(archive_)),
                         fmt::format("cannot write the archive: {}", zip_strerror(archive_)));
    zip_discard(archive_);
    archive_ = nullptr;
    contents_.clear();
    throw error;
  }
  // A successful zip_close has freed the handle. With it null, another addFile or close throws
  // instead of using it.
  archive_ = nullptr;
  contents_.clear();
}

}  // namespace qhv
