// Reading text files of any charset as UTF-8 lines, writing our own text
// files (binary, one line feed after every line) and saving XML documents in
// the program's one style: declaration version 1.0, encoding UTF-8, two
// blanks of indentation per level.
#pragma once

#include <cstddef>
#include <filesystem>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/charset.h"

namespace pugi {
class xml_document;
}

namespace qhv {

// A path and its lines (UTF-8, without line ends).
struct TextFile {
  std::filesystem::path path;
  std::vector<std::string> lines;

  // Empties the lines and, when the file opens, reserves reserveCount lines
  // and reads them (a UTF-8 mark is dropped; bytes are not converted).
  void readLines(std::size_t reserveCount);
};

// Appends the lines of the file at path decoded by charset; true when the
// file opened. UTF-16 that cannot be decoded shows and logs the status
// "UTF16 read failed for '{}': {}" and gives false with lines untouched.
// Throws std::runtime_error "file {} has unknown charset: {}" for none_found.
bool gf_readTextLines(Charset charset, const std::filesystem::path& path, std::vector<std::string>& lines);

// Reads the whole stream from its start and appends its lines; nothing for a
// failed or empty stream.
void gf_readLines(std::istream& stream, std::vector<std::string>& lines);

// Appends the lines of a UTF-8 text: a leading mark EF BB BF is dropped, a
// line ends at a line feed and loses one carriage return before it, a final
// line feed gives no empty last line.
void splitLines(std::string_view text, std::vector<std::string>& lines);

// Appends the lines of a UTF-16 stream that starts with its byte-order mark
// and has an even length; any other stream gives no lines. Throws
// std::runtime_error for invalid UTF-16.
void readUtf16Lines(std::istream& stream, std::vector<std::string>& lines);

// Writes text and one line feed to path (created or truncated). False when the
// file cannot be opened or written.
bool gf_writeTextFile(std::string_view text, const std::filesystem::path& path);
// Writes every line followed by a line feed. False when the file cannot be
// opened or written.
bool gf_writeLines(const std::vector<std::string>& lines, const std::filesystem::path& path);

// Saves document to path with the declaration <?xml version="1.0"
// encoding="UTF-8"?> (added or corrected) and two blanks of indentation.
// True when the XML library saved it.
bool gf_saveXml(pugi::xml_document& document, const std::filesystem::path& path);

// The last step of a whole-file save: moves the written temporary file FROM
// over TO, throwing std::filesystem::filesystem_error on failure (a rename;
// tests put a failing one in its place).
using FileReplacer = void (*)(const std::filesystem::path& from, const std::filesystem::path& to);
void gf_renameOver(const std::filesystem::path& from, const std::filesystem::path& to);

// The call that flushes a written file, and a folder after a rename, to the
// disk (fsync); replaceable so that tests can see which were flushed.
// nullptr restores fsync.
using SyncCall = int (*)(int fd);
void gf_setSyncCall(SyncCall call);

// Saves DOCUMENT (in the style of gf_saveXml) to TARGET whole or not at all:
// it is written to TARGET.tmp, flushed to the disk, moved over TARGET with
// REPLACE (gf_renameOver when null), and the folder is flushed after the
// move, so that neither a full disk nor a power cut leaves a damaged or
// empty TARGET. On failure the temporary file is removed, TARGET is as it
// was, and ERROR says what failed; the result is false.
bool gf_saveXmlReplacing(pugi::xml_document& document, const std::filesystem::path& target, std::string& error,
                         FileReplacer replace = nullptr);

// Saves BYTES to TARGET whole or not at all, in the same steps.
bool gf_saveBytesReplacing(std::string_view bytes, const std::filesystem::path& target, std::string& error);

// Copies SOURCE to TARGET whole or not at all, in the same steps.
bool gf_copyReplacing(const std::filesystem::path& source, const std::filesystem::path& target, std::string& error);

// Where a file at PATH that cannot be read is kept: beside it, its stem
// followed by "_unreadable_" and the UTC time it was last written
// (YYYYMMDD-HHMMSS), then its extension: a name no save of the program
// reuses. Empty when the time cannot be read.
std::filesystem::path gf_unreadableCopyPath(const std::filesystem::path& path);

// Copies the file at PATH whole to gf_unreadableCopyPath (a number after the
// time when that name holds other bytes) and gives the copy's path; a copy
// of the same bytes already there is taken as it is. Empty, with ERROR
// saying why, when no copy could be made.
std::filesystem::path gf_keepUnreadableCopy(const std::filesystem::path& path, std::string& error);

}  // namespace qhv
