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

// TEXT without leading and trailing characters of `trimChars`.
std::string gf_trim(std::string_view TEXT);

// The pieces between the delimiters, each trimmed. An empty text gives no
// pieces; "a,b," gives "a", "b" and "".
std::vector<std::string> gf_split(std::string_view TEXT, char DELIMITER);
// gf_split(TEXT, ',').
std::vector<std::string> gf_splitComma(std::string_view TEXT);
// The pieces between commas, untrimmed, with every run of equal neighbouring
// pieces reduced to one ("A,A,B,A" gives "A", "B", "A").
std::list<std::string> gf_splitToList(std::string_view TEXT);
// When TEXT holds any character of `trimChars`, it becomes its trimmed comma
// pieces joined with ","; otherwise it is left alone.
void gf_tidyCommaList(std::string& TEXT);

// TEXT upper-cased byte by byte (ASCII letters only) equals UPPER_TEXT.
bool gf_equalsUpper(std::string_view UPPER_TEXT, std::string_view TEXT);

// The plural suffix of count messages: "" for 1 and negative counts, "s"
// otherwise; the unsigned form gives "" only for 1.
const std::string& gf_pluralS(int64_t COUNT);
const std::string& gf_pluralS(int32_t COUNT);
const std::string& gf_pluralS(std::size_t COUNT);

// "{:.1f}" when X has a fractional part, "{:.0f}" otherwise.
std::string gf_floatText(float X);

// A banner line of asterisks for the log, with TITLE in its middle.
std::string gf_starBanner(int WIDTH, int EXTRA, bool LINE_FEED_BEFORE, bool LINE_FEED_AFTER,
                          std::string_view TITLE);

// PART as a rounded whole-number percentage of WHOLE; 0 when WHOLE <= 0.
// Throws std::range_error when the result does not fit in 32 bits.
int gf_percent(int64_t PART, int64_t WHOLE);

// The attribute's text, or "" when ELEMENT has no attribute NAME.
std::string gf_getAttribute(const pugi::xml_node& ELEMENT, const char* NAME);

// The path as UTF-8 text.
std::string path_to_utf8(const std::filesystem::path& PATH);

// STEM + ".xml".
std::string gf_xmlName(std::string_view STEM);
// The path STEM + ".xml" / STEM + ".txt".
std::filesystem::path gf_xmlPath(std::string_view STEM);
std::filesystem::path gf_txtPath(std::string_view STEM);

}  // namespace qhv
