// Reading one aircraft.cfg or sim.cfg file for the liveries scan: its lines
// (any charset), the numbering of its [fltsim.N] sections, its aircraft type
// (the atc_model line, or for the IVAO model-matching set the folder name),
// and the cut into sections that the section processing turns into
// liveries. The key lines are read by a single-pass matcher of whole lines,
// case-blind, and no line is longer than MAX_CFG_LINE_BYTES.
// Both file tasks run on worker threads; what they reject goes to the scan's
// report lists.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "liveries/livery_data.h"

namespace qhv {

// The keys of a section that the scan reads.
enum class CfgKey { title, sim, model, texture, atc_model, atc_id, atc_parking_types, atc_parking_codes };

// The value of line when it is a key line: from the first non-blank
// character after "=" to the last non-blank character of the line (a
// trailing comment included); empty when the line is no such key line.
std::string lf_keyValue(std::string_view line, CfgKey key);

// The number of a section header line as text: its digits, "10000" for a
// malformed header, empty for a line that is no header (comments included).
std::string lf_fltsimNumber(std::string_view line);

// Whether the file may be processed by its header numbers; reports a file
// without header or with a number above 10000.
bool lf_checkFltsimNumbers(const std::vector<std::string>& lines, const std::filesystem::path& file);

// The file's ICAO type from its first atc_model value (fixed by the aircraft
// database where it knows a fix); empty when it has none that is usable.
std::string lf_aircraftTypeOf(const std::filesystem::path& file, const std::vector<std::string>& lines);
// The type of a file of the IVAO model-matching set from its folder name
// ...\IVAO_MTL\IVAO_<code>\aircraft.cfg; empty when the path gives none.
std::string lf_ivaoModelOf(const std::filesystem::path& file);

// Cuts lines into [fltsim.N] sections and processes each; the result is in
// the order of the livery list.
LiveryList lf_splitSections(int32_t lfolderIndex, const std::vector<std::string>& lines, const std::string& type,
                            const std::filesystem::path& file, const std::filesystem::path& folder);
// The same for IVAO files (any "[" ends a section); section order kept.
LiveryList lf_splitIvaoSections(int32_t lfolderIndex, const std::vector<std::string>& lines,
                                const std::string& type, const std::filesystem::path& file,
                                const std::filesystem::path& folder);

// The two file tasks: the liveries of one file. Errors of the file system,
// of text conversion or of memory end them with the error.
LiveryList lf_searchLiveriesinFile(int32_t lfolderIndex, const std::filesystem::path& file);
LiveryList lf_searchIvaoFile(int32_t lfolderIndex, const std::filesystem::path& file);

// Room reserved for the lines of one file.
inline constexpr std::size_t CFG_LINES_RESERVED = 4048;
// A longer line of a file is cut to this length (and reported).
inline constexpr std::size_t MAX_CFG_LINE_BYTES = 4096;

}  // namespace qhv
