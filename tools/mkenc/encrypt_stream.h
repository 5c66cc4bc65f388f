// The push side of the data files' secret stream, used by the mkenc tool and
// by tests that need encrypted files: a 24-byte header, then the plain bytes
// in chunks of 4096, each sealed with 17 bytes of tag and authentication code,
// the last chunk (possibly empty) tagged final.
#pragma once

#include <string>

#include "foundation/data_file_decrypt.h"

namespace qhv {

// Encrypts inputPath into outputPath (created or truncated) with key.
// Throws std::runtime_error ("Could not open input file: {}", "Could not open
// output file: {}", "Could not read input file: {}", "Could not write output
// file: {}", "Encryption failed"); no output survives a failure.
void gf_encryptStream(const DataFileKey& key, const std::string& inputPath, const std::string& outputPath);

}  // namespace qhv
