// The regcode readers: the AIG registration codes (repeated titles,
// registration lists, special flags) and the user's regcode files (the three
// line forms, registration lengths, file selection, charsets, failures).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "refdata/regcodes.h"
#include "refdata_test_support.h"

namespace qhv {

// Has to be in qhv itself and not in the unnamed namespace: the vector comparison inside EXPECT_EQ
// finds it through the namespace of RegcodeEntry.
bool operator==(const RegcodeEntry& a, const RegcodeEntry& b) {
  return a.title == b.title && a.regs == b.regs && a.special == b.special;
}
// GoogleTest finds this by the same lookup and uses it in failure messages, where it would
// otherwise print the raw bytes of the entry.
void PrintTo(const RegcodeEntry& e, std::ostream* out) {
  *out << "{'" << e.title << "', [";
  // The quotes make a leading blank visible, as in the registration ' D-AIPB' that one line form
  // yields.
  for (const std::string& reg : e.regs) *out << "'" << reg << "' ";
  *out << "], " << (e.special ? "special" : "plain") << "}";
}

namespace {

namespace fs = std::filesystem;
using test::LogCapture;
using test::refdataFixture;
using Regs = std::vector<std::string>;

TEST(AigRegcodes, RepeatedTitlesAndRegistrationLists) {
  LogCapture log;
  // Starts with one entry to show that the reader appends and does not clear the vector.
  std::vector<RegcodeEntry> entries{{"earlier", {}, false}};
  // The result is false because of the refused repeat, although the remaining liveries are still
  // added.
  EXPECT_FALSE(gf_readAigRegcodes(entries, refdataFixture("AIG-regcodes-small.xml")));
  const std::vector<RegcodeEntry> expected = {
      {"earlier", {}, false},
      {"Lufthansa A320", {"D-AIPA", "D-AIPB"}, false},
      // The second "Lufthansa A320" right after the first is refused; elements
      // without a title are skipped.
      {"KLM B738", {"PH-BXA", "PH-BXB", "PH-BXA"}, true},
      {"Lufthansa A320", {"D-AIPD"}, false},  // the same title after another one is accepted
      {"Do Not Use", {}, false},
      {"Retro", {}, true},
  };
  EXPECT_EQ(entries, expected);
  EXPECT_TRUE(log.hasWarning("SAME AS PREVIOUS title 'Lufthansa A320'"));
  // The third "Lufthansa A320" follows the KLM entry, so it must not add a second warning.
  EXPECT_EQ(log.countContaining("SAME AS PREVIOUS"), 1u);
  EXPECT_TRUE(log.has("6 liveries read from AIG-regcodes"));  // all entries of the list
}

TEST(AigRegcodes, MissingFileAndMissingRoot) {
  LogCapture log;
  test::TempDir dir;
  std::vector<RegcodeEntry> entries;
  EXPECT_FALSE(gf_readAigRegcodes(entries, dir / "none.xml"));
  EXPECT_TRUE(log.hasWarning(fmt::format("Failed to load {}", (dir / "none.xml").string())));

  test::writeFile(dir / "other.xml", "<regcodes><livery title=\"A\"/></regcodes>");
  // A well-formed file with a different root counts as read, with nothing in it, whereas a file
  // that cannot be loaded returns false.
  EXPECT_TRUE(gf_readAigRegcodes(entries, dir / "other.xml"));
  EXPECT_TRUE(entries.empty());
  EXPECT_TRUE(log.has("0 liveries read from AIG-regcodes"));

  // One livery, to check the singular form of the count line.
  test::writeFile(dir / "one.xml", "<AIG-regcodes><livery title=\"A\" reg=\"D-AIPA\"/></AIG-regcodes>");
  EXPECT_TRUE(gf_readAigRegcodes(entries, dir / "one.xml"));
  EXPECT_TRUE(log.has("1 livery read from AIG-regcodes"));
}

// Reads LINES as one regcode file in a fresh folder.
struct FileResult {
  bool ok;
  std::vector<RegcodeEntry> entries;
  std::vector<std::string> log;
};
FileResult lf_readLines(const std::string& content) {
  LogCapture log;
  test::TempDir dir;
  test::writeFile(dir / "codes.txt", content);
  FileResult result;
  result.ok = gf_readRegcodeFiles(dir.path(), result.entries);
  // Copied into the result because the capture ends with this function, as does the temporary
  // folder.
  result.log = log.lines();
  return result;
}

TEST(RegcodeFiles, LineForms) {
  struct Case {
    std::string line;
    std::vector<RegcodeEntry> entries;
    bool ok;
    // {file} stands for the path of the file, which is not known until the temporary folder
    // exists.
    std::vector<std::string> warnings;
  };
  // A single registration makes the livery special; with several, only # in the third field does.
  // Blanks are trimmed around fields but not after a comma, so "D-AIPA, D-AIPB" gives " D-AIPB".
  // Lengths from 3 to 12 are accepted: ABC stays, AB and the 13 letters are dropped with a warning
  // and a false result. Repeated registrations are merged only when adjacent. If no registration
  // is left, there is no entry.
  const std::vector<Case> cases = {
      {"Do Not Use This", {{"Do Not Use This", {}, false}}, true, {}},
      {"  Padded Title  ", {{"Padded Title", {}, false}}, true, {}},
      {" ; ", {}, true, {}},
      {"One;D-AIPA", {{"One", {"D-AIPA"}, true}}, true, {}},
      {"One third;D-AIPA;x", {{"One third", {"D-AIPA"}, true}}, true, {}},
      {"Two;D-AIPA,D-AIPB", {{"Two", {"D-AIPA", "D-AIPB"}, false}}, true, {}},
      {"Two other;D-AIPA,D-AIPB;x", {{"Two other", {"D-AIPA", "D-AIPB"}, false}}, true, {}},
      {"Two special;D-AIPA,D-AIPB;#", {{"Two special", {"D-AIPA", "D-AIPB"}, true}}, true, {}},
      {"Blank; D-AIPA, D-AIPB ; # ", {{"Blank", {"D-AIPA", " D-AIPB"}, true}}, true, {}},
      {"Neighbours;D-AIPA,D-AIPA,D-AIPB", {{"Neighbours", {"D-AIPA", "D-AIPB"}, false}}, true, {}},
      {"Apart;D-AIPA,D-AIPB,D-AIPA", {{"Apart", {"D-AIPA", "D-AIPB", "D-AIPA"}, false}}, true, {}},
      {"Lengths;AB,ABC,ABCDEFGHIJKL,ABCDEFGHIJKLM",
       {{"Lengths", {"ABC", "ABCDEFGHIJKL"}, false}},
       false,
       {"wrong regcode length 'AB' in {file}", "wrong regcode length 'ABCDEFGHIJKLM' in {file}"}},
      {"Short;AB", {}, false, {"wrong regcode length 'AB' in {file}"}},
      {"All short;AB,CD",
       {},
       false,
       {"wrong regcode length 'AB' in {file}", "wrong regcode length 'CD' in {file}", "{file} ; regs empty?"}},
      {"a;b;c;d", {}, false, {"{file}: wrong format 'a;b;c;d'"}},
  };
  for (const Case& c : cases) {
    LogCapture log;
    test::TempDir dir;
    const fs::path file = dir / "codes.txt";
    test::writeFile(file, c.line + "\n");
    std::vector<RegcodeEntry> entries;
    EXPECT_EQ(gf_readRegcodeFiles(dir.path(), entries), c.ok) << c.line;
    EXPECT_EQ(entries, c.entries) << c.line;
    for (std::string warning : c.warnings) {
      // Replaces the 6 characters of the placeholder until none is left. This ends because the
      // inserted path does not contain the placeholder itself.
      for (std::size_t at; (at = warning.find("{file}")) != std::string::npos;) {
        warning.replace(at, 6, file.string());
      }
      EXPECT_TRUE(log.hasWarning(warning)) << c.line << ": " << warning;
    }
    // The count must match exactly, so an extra warning fails the case even when the expected ones
    // were all logged.
    EXPECT_EQ(log.countContaining("==> "), c.warnings.size()) << c.line;
  }
}

TEST(RegcodeFiles, SelectsTxtFilesInNameOrder) {
  LogCapture log;
  test::TempDir dir;
  // Written before a.txt, so name order differs from creation order, and with a mixed-case
  // extension that must still be accepted.
  test::writeFile(dir / "b.Txt", "From b\n");
  test::writeFile(dir / "a.txt", "From a\n");
  // The last extension decides: this one is .bak, so the file is skipped.
  test::writeFile(dir / "c.txt.bak", "From c\n");
  test::writeFile(dir / "notes.md", "From notes\n");
  // A folder whose name looks like a text file: it must neither be read as a file nor be searched
  // for the e.txt inside it.
  fs::create_directories(dir / "d.TXT");
  test::writeFile(dir / "d.TXT" / "e.txt", "From e\n");
  std::vector<RegcodeEntry> entries;
  EXPECT_TRUE(gf_readRegcodeFiles(dir.path(), entries));
  EXPECT_EQ(entries, (std::vector<RegcodeEntry>{{"From a", {}, false}, {"From b", {}, false}}));
  EXPECT_TRUE(log.has(fmt::format("Processing regcodes file '{}'", (dir / "a.txt").string())));
  EXPECT_TRUE(log.has(fmt::format("Processing regcodes file '{}'", (dir / "b.Txt").string())));
  EXPECT_TRUE(log.has("2 liveries"));
}

TEST(RegcodeFiles, LinesOfAnyCharset) {
  // The two escaped bytes are é in UTF-8. The carriage returns must not stick to the # or the
  // title, and the empty line must give no entry.
  const std::string utf8 = "Caf\xC3\xA9 Air;D-AIPA,D-AIPB;#\r\n\r\nPlain\n";
  const std::vector<RegcodeEntry> expected = {{"Caf\xC3\xA9 Air", {"D-AIPA", "D-AIPB"}, true},
                                              {"Plain", {}, false}};
  EXPECT_EQ(lf_readLines(utf8).entries, expected);
  // The byte order mark in front must not become part of the first title.
  EXPECT_EQ(lf_readLines("\xEF\xBB\xBF" + utf8).entries, expected);

  // The same text as Notepad's "Unicode": UTF-16 little-endian with its mark.
  std::string utf16 = "\xFF\xFE";
  const std::u16string wide = u"Caf\u00E9 Air;D-AIPA,D-AIPB;#\r\n\r\nPlain\n";
  // Splits each unit into bytes by hand, low byte first, so the file does not depend on the byte
  // order of the machine: é becomes E9 00.
  for (const char16_t unit : wide) {
    utf16.push_back(static_cast<char>(unit & 0xFF));
    utf16.push_back(static_cast<char>(unit >> 8));
  }
  const FileResult result = lf_readLines(utf16);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.entries, expected);
}

TEST(RegcodeFiles, CountLineAndMissingFolder) {
  const FileResult one = lf_readLines("Only\n");
  // Looks for a complete log line, so "1 livery" with other text around it would not count.
  EXPECT_NE(std::find(one.log.begin(), one.log.end(), "1 livery"), one.log.end());

  LogCapture log;
  test::TempDir dir;
  std::vector<RegcodeEntry> entries{{"kept", {}, false}};
  EXPECT_FALSE(gf_readRegcodeFiles(dir / "missing", entries));
  // A missing folder is reported as a failure, and the entry already in the vector is kept.
  EXPECT_EQ(entries.size(), 1u);
  EXPECT_EQ(log.countContaining(fmt::format("==> Error reading regcode files in {}, what: ", (dir / "missing").string())),
            1u);
  // That kept entry would give exactly this count line, so its absence shows that the count is not
  // logged after a failure.
  EXPECT_FALSE(log.has("1 livery"));
}

}  // namespace
}  // namespace qhv
