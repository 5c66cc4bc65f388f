// Reading text files of each charset as UTF-8 lines, writing text files with
// line feeds, and the XML save style.
#include "foundation/text_files.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include <pugixml.hpp>

#include "foundation/status_sink.h"
#include "platform/utf_convert.h"
#include "support/testsupport.h"

namespace qhv {
namespace {

using Lines = std::vector<std::string>;

// The same text as UTF-16 with the mark of the byte order.
std::string lf_utf16(std::string_view utf8, bool bigEndianOrder) {
  // The mark goes down as raw bytes, FE FF for big-endian and FF FE for little-endian, and the
  // units that follow use the same order.
  std::string bytes = bigEndianOrder ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : utf8_to_wide(utf8)) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    // For a plain letter such as A the high byte is 0. A std::string built from the two chars
    // keeps that zero byte, which a C string would take as its end.
    bytes += bigEndianOrder ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

// Starts from an empty vector, so an empty result means that nothing was read. openedIn gets the
// reader's return value, which is false for a missing file and also for invalid UTF-16.
Lines lf_readAs(Charset charset, const std::filesystem::path& path, bool* openedIn = nullptr) {
  Lines lines;
  const bool opened = gf_readTextLines(charset, path, lines);
  if (openedIn) *openedIn = opened;
  return lines;
}

class TextFiles : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    test::writeFile(dir_ / name, bytes);
    return dir_ / name;
  }
  // gtest builds a new fixture object for each test, so each test has a TempDir of its own.
  test::TempDir dir_;
};

TEST_F(TextFiles, LinesEndAtLineFeedsAndLoseOneCarriageReturn) {
  // A final line feed ends the last line and does not open another, empty one. Only the one
  // carriage return directly before a line feed is dropped, so a\r\r\n keeps its first and a lone
  // \r inside a line stays. A leading UTF-8 mark never becomes part of the first line.
  const std::pair<std::string, Lines> cases[] = {
      {"", {}},
      {"\xEF\xBB\xBF", {}},
      {"one", {"one"}},
      {"one\n", {"one"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"a\rb\n", {"a\rb"}},
      {"a\r\r\n", {"a\r"}},
      {"a\n\nb", {"a", "", "b"}},
      {"\n", {""}},
      {"\xEF\xBB\xBF[fltsim.0]\r\ntitle=x", {"[fltsim.0]", "title=x"}},
  };
  for (const auto& [text, expected] : cases) {
    // The entry already present shows that splitLines appends to its output and does not clear it
    // first.
    Lines lines{"kept"};
    splitLines(text, lines);
    Lines want{"kept"};
    want.insert(want.end(), expected.begin(), expected.end());
    EXPECT_EQ(lines, want) << '"' << text << '"';
  }
}

TEST_F(TextFiles, Utf16ReadsAsItsUtf8Twin) {
  // Covers a two-byte character that is a single UTF-16 unit, and U+1F6EB, which needs the
  // surrogate pair D83D DEEB.
  const std::string text = "[fltsim.0]\r\ntitle=Airbus A320 Z\xC3\xBCrich \xF0\x9F\x9B\xAB\r\natc_id=HB-JLT\r\n";
  const Lines twin = lf_readAs(Charset::UTF8_without_BOM, write("utf8.cfg", text));
  // Without this check the comparisons below would also pass if every read came back empty.
  ASSERT_EQ(twin.size(), 3u);

  const auto le = write("le.cfg", lf_utf16(text, false));
  const auto be = write("be.cfg", lf_utf16(text, true));
  ASSERT_EQ(gf_detectCharset(le), Charset::Unicode);
  ASSERT_EQ(gf_detectCharset(be), Charset::Unicode_big_endian);
  EXPECT_EQ(lf_readAs(gf_detectCharset(le), le), twin);
  EXPECT_EQ(lf_readAs(gf_detectCharset(be), be), twin);
  const auto bom = write("bom.cfg", "\xEF\xBB\xBF" + text);
  EXPECT_EQ(lf_readAs(gf_detectCharset(bom), bom), twin);
}

TEST_F(TextFiles, Utf16WithoutMarkOrOfOddLengthGivesNoLines) {
  const std::string withMark = lf_utf16("title=x\n", false);
  // The first case loses its two mark bytes, the second has 19 bytes (2 for the mark, 16 for the
  // text, 1 stray), and the third is three bytes long with an explicit length because of the zero
  // inside it.
  for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"nomark.cfg", withMark.substr(2)},
                                    {"odd.cfg", withMark + "x"},
                                    {"short.cfg", std::string("A\0B", 3)}}) {
    const auto path = write(name, bytes);
    ASSERT_EQ(gf_detectCharset(path), Charset::Unicode) << name;
    bool opened = false;
    EXPECT_TRUE(lf_readAs(Charset::Unicode, path, &opened).empty()) << name;
    // The file did open, so the reader reports success with no lines, unlike the invalid UTF-16 in
    // the next test, which returns false.
    EXPECT_TRUE(opened) << name;
  }
}

// The literal below is cut into pieces because a hex escape swallows every hex digit after it:
// \xFE directly followed by a would be read as one escape. The explicit length of 10 keeps the
// zero bytes.
TEST_F(TextFiles, InvalidUtf16IsReportedAndReadsNothing) {
  std::vector<std::pair<std::string, bool>> shown;
  gf_setStatusSink([&](std::string_view text, bool log) { shown.emplace_back(std::string(text), log); });
  // "ab", then a high surrogate followed by a letter.
  const auto path = write("broken.cfg", std::string("\xFF\xFE" "a\0b\0\x3D\xD8" "c\0", 10));
  // Conversion is all or nothing: although a and b come before the broken pair, no line is added
  // and the earlier entry stays.
  Lines lines{"before"};
  EXPECT_FALSE(gf_readTextLines(Charset::Unicode, path, lines));
  // The sink holds a reference to shown, so it has to be removed before that vector goes out of
  // scope.
  gf_setStatusSink({});
  EXPECT_EQ(lines, Lines{"before"});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, "UTF16 read failed for '" + path.string() + "': wide_to_utf8: invalid UTF-16");
  EXPECT_TRUE(shown[0].second);
}

TEST_F(TextFiles, AnsiBytesPassUnconvertedAndMissingFilesReadNothing) {
  // FC alone is not valid UTF-8, so finding it unchanged in the line proves that ANSI text is not
  // converted.
  const auto path = write("latin1.txt", "Z\xFCrich\r\n");
  EXPECT_EQ(lf_readAs(Charset::ANSI, path), Lines{"Z\xFCrich"});
  // Set to true first, so that the false below must have come from the reader.
  bool opened = true;
  EXPECT_TRUE(lf_readAs(Charset::ANSI, dir_ / "absent.txt", &opened).empty());
  EXPECT_FALSE(opened);
  EXPECT_TRUE(lf_readAs(Charset::Unicode, dir_ / "absent.txt", &opened).empty());
  EXPECT_FALSE(opened);
  // An undetermined charset throws even though the file exists and could be opened. ADD_FAILURE is
  // reached only if nothing was thrown.
  try {
    lf_readAs(Charset::none_found, path);
    ADD_FAILURE() << "none_found was read";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "file " + path.string() + " has unknown charset: none_found");
  }
}

TEST_F(TextFiles, TextFileReadsAfreshEachTime) {
  // The stale entry has to vanish: readLines replaces the lines, whereas splitLines appends. Its
  // argument is a capacity to reserve, not a limit or a count, so two lines sit in room for at
  // least 16.
  TextFile file{write("my_park_airports.txt", "EGLL\nLSZH\n"), {"stale"}};
  file.readLines(16);
  EXPECT_EQ(file.lines, (Lines{"EGLL", "LSZH"}));
  EXPECT_GE(file.lines.capacity(), 16u);
  file.path = dir_ / "absent.txt";
  file.readLines(16);
  // A missing file leaves an empty list, not the airports of the previous read.
  EXPECT_TRUE(file.lines.empty());
}

TEST_F(TextFiles, EmptyStreamStaysUsable) {
  std::istringstream stream("");
  Lines lines;
  gf_readLines(stream, lines);
  EXPECT_TRUE(lines.empty());
  // Trying to get a line from an empty stream would set its eof and fail bits, and tellg would
  // then give -1 instead of 0.
  EXPECT_TRUE(stream.good());
  EXPECT_EQ(stream.tellg(), 0);
}

TEST_F(TextFiles, WritersEndEveryLineWithOneLineFeed) {
  const auto text = dir_ / "README.txt";
  test::writeFile(text, "old content that is longer\r\n");
  // The text has no line feed at its end, so the writer adds one; the one in the middle stays as
  // it is.
  ASSERT_TRUE(gf_writeTextFile("A new version is available.\nRun it.", text));
  EXPECT_EQ(test::readFile(text), "A new version is available.\nRun it.\n");

  const auto lines = dir_ / "OfflineRegcodes.txt";
  ASSERT_TRUE(gf_writeLines({"HB-J", "", "D-A"}, lines));
  EXPECT_EQ(test::readFile(lines), "HB-J\n\nD-A\n");
  // An empty list still succeeds and empties the file written just before, without leaving even a
  // single line feed.
  ASSERT_TRUE(gf_writeLines({}, lines));
  EXPECT_EQ(test::readFile(lines), "");
}

TEST_F(TextFiles, WritersReportFailures) {
  // The parent folder does not exist, and the writers report that instead of creating it.
  EXPECT_FALSE(gf_writeTextFile("x", dir_ / "absent" / "x.txt"));
  EXPECT_FALSE(gf_writeLines({"x"}, dir_ / "absent" / "x.txt"));
  // Opens fine but every write fails: not a success.
  if (std::filesystem::exists("/dev/full")) {
    // The 65536 characters can fail while being written, but a single x may wait in a buffer and
    // fail only when flushed, so success must be judged after the flush.
    EXPECT_FALSE(gf_writeTextFile(std::string(1 << 16, 'x'), "/dev/full"));
    EXPECT_FALSE(gf_writeLines({"x"}, "/dev/full"));
  }
}

TEST_F(TextFiles, XmlIsSavedWithTheDeclarationAndTwoBlankIndent) {
  pugi::xml_document document;
  auto meta = document.append_child("meta");
  meta.append_child("publisher").append_attribute("value").set_value("Z\xC3\xBCrich Sim");
  meta.append_child("list").append_child("item").append_attribute("n").set_value(1);
  const auto path = dir_ / "stand.xml";
  // The document has no declaration node, so the first line expected below comes from the save
  // itself. The two bytes of the umlaut are written as they are, not as a character reference.
  ASSERT_TRUE(gf_saveXml(document, path));
  EXPECT_EQ(test::readFile(path),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<meta>\n"
            "  <publisher value=\"Z\xC3\xBCrich Sim\" />\n"
            "  <list>\n"
            "    <item n=\"1\" />\n"
            "  </list>\n"
            "</meta>\n");
}

TEST_F(TextFiles, XmlDeclarationIsCorrectedNotDoubled) {
  pugi::xml_document document;
  // pugixml drops the declaration under parse_default, so parse_declaration is needed to have an
  // existing one in the tree. Its version and encoding are then overwritten while standalone keeps
  // its value.
  ASSERT_TRUE(document.load_string("<?xml version=\"1.1\" encoding=\"ISO-8859-1\" standalone=\"yes\"?><a/>",
                                   pugi::parse_default | pugi::parse_declaration));
  const auto path = dir_ / "fixed.xml";
  ASSERT_TRUE(gf_saveXml(document, path));
  EXPECT_EQ(test::readFile(path), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<a />\n");

  pugi::xml_document partial;
  // Here version is missing altogether. XML wants it ahead of encoding, so it has to be inserted
  // in front and not appended.
  ASSERT_TRUE(partial.load_string("<?xml encoding=\"latin1\" standalone=\"no\"?><b/>",
                                  pugi::parse_default | pugi::parse_declaration));
  ASSERT_TRUE(gf_saveXml(partial, path));
  EXPECT_EQ(test::readFile(path), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<b />\n");
  EXPECT_FALSE(gf_saveXml(partial, dir_ / "absent" / "x.xml"));
}

}  // namespace
}  // namespace qhv
