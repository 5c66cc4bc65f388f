// Small shared text functions: trimming and splitting of comma lists, case-
// blind comparison of file extensions, plural suffixes, number texts, log
// banners, XML attribute reading and file names built from stems. All of them
// are free functions without state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace qhv {

// The characters that trimming removes: blank, tab, line feed, carriage return.
inline constexpr std::string_view trimChars = " \t\n\r";
// A constant empty text, returned or copied to mean that a value is absent.
inline const std::string emptyString;

// text without leading and trailing characters of `trimChars`.
std::string gf_trim(std::string_view text);

// The pieces between the delimiters, each trimmed. An empty text gives no
// pieces; "a,b," gives "a", "b" and "".
std::vector<std::string> gf_split(std::string_view text, char delimiter);
// gf_split(text, ',').
std::vector<std::string> gf_splitComma(std::string_view text);
// The pieces between commas, untrimmed, with every run of equal neighbouring
// pieces reduced to one ("A,A,B,A" gives "A", "B", "A").
std::list<std::string> gf_splitToList(std::string_view text);
// When text holds any character of `trimChars`, it becomes its trimmed comma
// pieces joined with ","; otherwise it is left alone.
void gf_tidyCommaList(std::string& text);

// text upper-cased byte by byte (ASCII letters only) equals upperText.
bool gf_equalsUpper(std::string_view upperText, std::string_view text);

// The plural suffix of count messages: "" for 1 and negative counts, "s"
// otherwise; the unsigned form gives "" only for 1.
const std::string& gf_pluralS(int64_t count);
const std::string& gf_pluralS(int32_t count);
const std::string& gf_pluralS(std::size_t count);

// "{:.1f}" when x has a fractional part, "{:.0f}" otherwise.
std::string gf_floatText(float x);

// A banner line of asterisks for the log, with title in its middle.
std::string gf_starBanner(int width, int extra, bool lineFeedBefore, bool lineFeedAfter,
                          std::string_view title);

// part as a rounded whole-number percentage of whole; 0 when whole <= 0.
// Throws std::range_error when the result does not fit in 32 bits.
int gf_percent(int64_t part, int64_t whole);

// The attribute's text, or "" when element has no attribute name.
std::string gf_getAttribute(const pugi::xml_node& element, const char* name);

// The path as UTF-8 text.
std::string path_to_utf8(const std::filesystem::path& path);

// stem + ".xml".
std::string gf_xmlName(std::string_view stem);
// The path stem + ".xml" / stem + ".txt".
std::filesystem::path gf_xmlPath(std::string_view stem);
std::filesystem::path gf_txtPath(std::string_view stem);

}  // namespace qhv
