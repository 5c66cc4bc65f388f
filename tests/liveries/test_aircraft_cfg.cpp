// Reading aircraft.cfg files: key lines and section headers, the numbering
// and type checks with their reports, the cut into sections, the IVAO
// model-matching paths, other charsets, and the real file of a published AI
// aircraft rebuilt with its folder tree.
#include <gtest/gtest.h>

#include <thread>

#include "liveries/aircraft_cfg.h"
#include "test_livery_scan_support.h"

namespace qhv {
namespace {

namespace fs = std::filesystem;
using test::fltsim;
using test::makeAircraft;
using test::titlesOf;
using test::usableSection;

// Checks the aircraft.cfg reader from single lines up to whole folders. The plain tests call the
// line matchers directly; the fixture's tests mostly write a small aircraft below liveryRoot(),
// read it with lf_searchLiveriesinFile or lf_searchIvaoFile, and compare the liveries found.
// Rejected or altered input shows up beside the return value, in shared report lists such as
// invalidCfgFileLines and fixLines and in the log. Many checks compare a whole list, so they count
// on it being empty when the test starts and on earlier calls in the same test.
class AircraftCfgTest : public test::LiveryScanTest {};

// An empty result stands both for a line of another key and for a key without a value; callers
// cannot tell the two apart.
TEST(CfgKeyValue, WholeLineMatchesIgnoringCase) {
  struct Case {
    std::string line;
    CfgKey key;
    std::string value;
  };
  // The key must fill the whole left side apart from blanks, so ui_title, titles and atc_id_color
  // do not pass for title or atc_id. Blanks around the value go, but comments inside it stay:
  // cutting them is left to the code that uses the value as a path.
  const std::vector<Case> cases{
      {"title=X", CfgKey::title, "X"},
      {"  TITLE =  X  ", CfgKey::title, "X"},
      {"\ttitle=A B\r", CfgKey::title, "A B"},
      {"title= A320 DLH //old", CfgKey::title, "A320 DLH //old"},
      {"ui_title=X", CfgKey::title, ""},
      {"title=", CfgKey::title, ""},
      {"title=   ", CfgKey::title, ""},
      {"//title=X", CfgKey::title, ""},
      {"titles=X", CfgKey::title, ""},
      {"model=long //clean,long", CfgKey::model, "long //clean,long"},
      {"texture=Ala 14_14-70", CfgKey::texture, "Ala 14_14-70"},
      {"atc_id=14-70", CfgKey::atc_id, "14-70"},
      {"atc_id_color=0xffffffff", CfgKey::atc_id, ""},
      {"atc_parking_codes=141F,142F", CfgKey::atc_parking_codes, "141F,142F"},
      {"Atc_Parking_Types = GATE ,RAMP", CfgKey::atc_parking_types, "GATE ,RAMP"},
      {"atc_model=B738 ;note", CfgKey::atc_model, "B738 ;note"},
      {"sim = NBAI_Typhoon", CfgKey::sim, "NBAI_Typhoon"},
      {"simulation=x", CfgKey::sim, ""},
      // A line end inside the value is no part of a value; around it, it is blank.
      {"title=A\rB", CfgKey::title, ""},
      {"title=\rA\r", CfgKey::title, "A"},
      {"title=A\vB", CfgKey::title, "A\vB"},
      {"\xA0title=A", CfgKey::title, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(lf_keyValue(c.line, c.key), c.value) << c.line;
}

// Three outcomes: the digits of a good header, "10000" for a line that contains "[fltsim." but is
// no proper header, and an empty string for a line that is no header at all. A blank before the
// bracket, as in "[Fltsim.2 ]", puts a line in the last group, as does a leading "//".
TEST(CfgFltsimNumber, HeadersMalformedHeadersAndComments) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"[fltsim.0]", "0"},          {"[FLTSIM.12]", "12"},         {"  [fltsim.3]  ", "3"},
      {"[Fltsim.7]", "7"},          {"[fltsim.x]", "10000"},       {"[fltsim.1", "10000"},
      {"[Fltsim.2 ]", ""},          {"//[fltsim.1]", ""},          {"[General]", ""},
      {"title=x [fltsim.2]", "10000"}, {"", ""},                   {"/", ""},
  };
  for (const auto& [line, number] : cases) EXPECT_EQ(lf_fltsimNumber(line), number) << line;
}

// A key line of 28,000 characters once overflowed a worker's stack. The
// matching takes no stack per character, and a file's lines are cut to a
// length with a report line.
TEST_F(AircraftCfgTest, VeryLongLinesAreReadAndCut) {
  // Both matchers return all 30000 characters, so the cut checked further down belongs to reading
  // the file, not to matching.
  const std::string digits(30000, '7');
  EXPECT_EQ(lf_fltsimNumber("[fltsim." + digits + "]"), digits);
  EXPECT_EQ(lf_keyValue("title=" + std::string(30000, 'T') + " ", CfgKey::title), std::string(30000, 'T'));

  const std::string cfg = test::aircraftCfg(
      "A320", {fltsim(0, usableSection(std::string(28000, 'T'), "DLH")), fltsim(1, usableSection("DLH short", "DLH"))});
  const fs::path file = makeAircraft(liveryRoot() / "long", cfg);
  LiveryList liveries;
  // On a thread of its own, as in the scan.
  std::thread([&] { liveries = lf_searchLiveriesinFile(1, file); }).join();
  // The limit counts the whole line: "title=" takes 6 of the 4096 bytes, which leaves 4090 of the
  // 28000 letters. The cut section is still a usable livery, and the one after it is unharmed.
  EXPECT_EQ(titlesOf(liveries), (std::vector<std::string>{"DLH short", std::string(MAX_CFG_LINE_BYTES - 6, 'T')}));
  EXPECT_EQ(invalidCfgFileLines.snapshot(),
            std::vector<std::string>{file.string() + " line 5 is longer than 4096 bytes, cut"});
}

TEST_F(AircraftCfgTest, FltsimNumbersDecideWhetherTheFileIsRead) {
  const fs::path file = "x/aircraft.cfg";
  // 10000 is the highest number allowed, and it is also what the malformed "[fltsim.x]" yields, so
  // neither makes the file unreadable.
  EXPECT_TRUE(lf_checkFltsimNumbers({"[fltsim.0]", "[fltsim.10000]", "[fltsim.x]"}, file));
  EXPECT_TRUE(invalidCfgFileLines.snapshot().empty());

  // One number past the limit refuses the whole file, even though its other header is good.
  EXPECT_FALSE(lf_checkFltsimNumbers({"[fltsim.0]", "[fltsim.10001]"}, file));
  EXPECT_EQ(invalidCfgFileLines.snapshot(),
            std::vector<std::string>{"x/aircraft.cfg contains a [fltsim.x] section with a number < 0 or > 10000"});

  // Eleven digits exceed a 32-bit int (at most 2147483647); the file is refused with a log line
  // that quotes the header, not with an exception.
  EXPECT_FALSE(lf_checkFltsimNumbers({"[fltsim.99999999999]"}, file));
  EXPECT_TRUE(logHasLine("==> fltsim num [fltsim.99999999999] incorrect"));

  // A file without any header passes this check and is merely noted in its own list; it yields no
  // liveries later because no section starts.
  EXPECT_TRUE(lf_checkFltsimNumbers({"[General]", "atc_model=A320"}, file));
  EXPECT_EQ(noFltsimSectionLines.snapshot(), std::vector<std::string>{"x/aircraft.cfg"});
}

TEST_F(AircraftCfgTest, TypeFromTheFirstAtcModelLine) {
  const fs::path file = "x/aircraft.cfg";
  // The first atc_model line wins wherever it stands: A321 inside [fltsim.0] beats A320 in
  // [General].
  EXPECT_EQ(lf_aircraftTypeOf(file, {"[fltsim.0]", "title=A", "atc_model=A321", "[General]", "atc_model=A320"}),
            "A321");
  // A known wrong name is replaced by its type code, and the change is reported with both names.
  EXPECT_EQ(lf_aircraftTypeOf(file, {"atc_model=Typhoon"}), "EUFI");
  EXPECT_EQ(fixLines.snapshot(),
            std::vector<std::string>{"Model fix: Typhoon found in x/aircraft.cfg changed into EUFI"});
  // A comment is not cut from the model value, so "B738 ;note" as a whole is looked at and found
  // invalid. The report pads the value to 16 characters before " in".
  EXPECT_EQ(lf_aircraftTypeOf(file, {"atc_model=B738 ;note"}), "");
  EXPECT_EQ(invalidModelLines.snapshot(), std::vector<std::string>{"B738 ;note       in x/aircraft.cfg"});
  // An empty value counts as a missing line and is reported in invalidCfgFileLines, not among the
  // invalid models.
  EXPECT_EQ(lf_aircraftTypeOf(file, {"[fltsim.0]", "atc_model="}), "");
  EXPECT_EQ(invalidCfgFileLines.snapshot(),
            std::vector<std::string>{"Line atc_model= is missing in [General] section of x/aircraft.cfg"});
}

TEST_F(AircraftCfgTest, IvaoTypeFromTheFolderName) {
  // The type comes from the folder below IVAO_MTL, less its "IVAO_" prefix and any variant ending:
  // IVAO_T154B2 gives T154. Either kind of slash separates folders, and the file name may be in
  // any case but must be aircraft.cfg.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"/sim/ivao_x-csl/IVAO_MTL/IVAO_B744F/aircraft.cfg", "B744"},
      {"/sim/ivao_x-csl/IVAO_MTL/IVAO_GLID_KA8/Aircraft.CFG", "GLID"},
      {"/sim/IVAO_MTL/IVAO_A320w/aircraft.cfg", "A320"},
      {"C:\\sim\\IVAO_MTL\\IVAO_T154B2\\aircraft.cfg", "T154"},
      {"/sim/IVAO_MTL/IVAO_A320N/aircraft.cfg", "A20N"},
      {"/sim/IVAO_MTL/IVAO_XXXX/aircraft.cfg", ""},
      {"/sim/ivao_x-csl/other/aircraft.cfg", ""},
      {"/sim/IVAO_MTL/IVAO_B738/sim.cfg", ""},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(lf_ivaoModelOf(path), type) << path;
  const std::vector<std::string> invalid = invalidModelLines.snapshot();
  // Three of the eight paths have no type. XXXX is reported by name; the other two do not fit the
  // path pattern, so nothing was extracted and the padded column is 16 blanks.
  EXPECT_EQ(invalid.size(), 3u);
  EXPECT_TRUE(hasLine(invalid, "XXXX             in /sim/IVAO_MTL/IVAO_XXXX/aircraft.cfg"));
  EXPECT_TRUE(hasLine(invalid, std::string(16, ' ') + " in /sim/ivao_x-csl/other/aircraft.cfg"));
  EXPECT_TRUE(hasLine(invalid, std::string(16, ' ') + " in /sim/IVAO_MTL/IVAO_B738/sim.cfg"));
  // A320N is not simply shortened to A320, as A320w is: the fix turns it into A20N, a different
  // type.
  EXPECT_TRUE(hasLine(fixLines.snapshot(),
                      "Model fix: A320N found in /sim/IVAO_MTL/IVAO_A320N/aircraft.cfg changed into A20N"));
}

TEST_F(AircraftCfgTest, SectionsStartAtHeadersAndEndAtOtherSections) {
  // Each piece tests one border. The title above the first header belongs to no section;
  // "[Fltsim.2 ]" closes [fltsim.0] without opening a section, so the complete set of lines after
  // it is lost; "[old]" inside a title closes nothing; and the indented "[Effects]" does end
  // [fltsim.2].
  const std::string cfg =
      "[General]\natc_model=A320\ntitle=Before any header\n\n" + fltsim(0, usableSection("DLH one", "DLH")) +
      "[Fltsim.2 ]\n"  // no header, ends the section before it
      "title=Lost between sections\nsim=air\nmodel=\ntexture=\natc_parking_codes=DLH\n" +
      fltsim(1, usableSection("DLH two [old]", "DLH")) + "[fltsim.2]\n" + "title=BAW three\n" +
      "atc_parking_codes=BAW\n" + "  [Effects]\n" + "sim=air\nmodel=\ntexture=\n";
  const fs::path file = makeAircraft(liveryRoot() / "a", cfg);
  const LiveryList liveries = lf_searchLiveriesinFile(2, file);
  EXPECT_EQ(titlesOf(liveries), (std::vector<std::string>{"DLH one", "DLH two [old]"}));
  // The folder index passed in comes back in each livery of the file.
  for (const LiveryData& livery : liveries) EXPECT_EQ(livery.lfolderIndex, 2);
  // [fltsim.2] ended at "  [Effects]" before its sim, model and texture lines.
  EXPECT_TRUE(hasLineContaining(incompleteSectionLines.snapshot(), "or related path does not exist: [fltsim.2]"));
}

TEST_F(AircraftCfgTest, FileResultsAreInListOrder) {
  // The sections stand in the order Z, B, A and come back as A, B, Z, so their position in the
  // file must not be relied on.
  const std::string cfg =
      test::aircraftCfg("A320", {fltsim(0, usableSection("Z title", "KLM")), fltsim(1, usableSection("B title", "DLH")),
                                 fltsim(2, usableSection("A title", "DLH"))});
  const LiveryList liveries = lf_searchLiveriesinFile(1, makeAircraft(liveryRoot() / "a", cfg));
  EXPECT_EQ(titlesOf(liveries), (std::vector<std::string>{"A title", "B title", "Z title"}));
}

TEST_F(AircraftCfgTest, IvaoSectionsEndAtAnyBracket) {
  const fs::path folder = liveryRoot() / "ivao_x-csl" / "IVAO_MTL" / "IVAO_B744F";
  // There is no atc_model and no atc_parking_codes line here: the type has to come from the folder
  // name, and KLM appears nowhere but in the title. Unlike in ordinary files, a bracket within a
  // line is enough to end a section.
  const std::string cfg = fltsim(0, {"title=B744 DLH [remark]", "sim=air", "model=", "texture="}) +
                          fltsim(1, {"title=B744 KLM", "sim=air", "model=", "texture="});
  const LiveryList liveries = lf_searchIvaoFile(1, makeAircraft(folder, cfg));
  // The first title line's "[" ends its section before the file lines.
  EXPECT_EQ(titlesOf(liveries), std::vector<std::string>{"B744 KLM"});
  EXPECT_EQ(liveries.front().type, "B744");
  EXPECT_EQ(liveries.front().airl, "KLM");
}

TEST_F(AircraftCfgTest, FilesThatCannotBeReadYieldNothing) {
  // A missing file gives an empty list instead of an exception, so a scan can go on with the next
  // one.
  EXPECT_TRUE(lf_searchLiveriesinFile(1, liveryRoot() / "gone" / "aircraft.cfg").empty());
  const fs::path noHeader = makeAircraft(liveryRoot() / "b", "[General]\nui_type=nothing\n");
  // The lack of headers does not stop the search for the type: this one file is reported both for
  // having no section and for having no atc_model line.
  EXPECT_TRUE(lf_searchLiveriesinFile(1, noHeader).empty());
  EXPECT_EQ(noFltsimSectionLines.snapshot(), std::vector<std::string>{noHeader.string()});
  EXPECT_TRUE(hasLine(invalidCfgFileLines.snapshot(),
                      "Line atc_model= is missing in [General] section of " + noHeader.string()));
  EXPECT_TRUE(lf_searchIvaoFile(1, liveryRoot() / "IVAO_MTL" / "IVAO_A320" / "aircraft.cfg").empty());
  EXPECT_TRUE(logContains("==> No character set found for"));
}

TEST_F(AircraftCfgTest, Utf16FileReadsLikeItsUtf8Twin) {
  const std::string cfg = test::aircraftCfg("A320", {fltsim(0, usableSection("DLH Ümlaut", "DLH"))});
  // FF FE is the byte order mark of little-endian UTF-16, so each character below is written low
  // byte first.
  std::string utf16 = "\xFF\xFE";
  // The text is ASCII apart from one two-byte character.
  for (std::size_t i = 0; i < cfg.size(); ++i) {
    // As a plain char the byte may be negative, and the comparison with 0xC3 would then never
    // hold.
    const unsigned char c = static_cast<unsigned char>(cfg[i]);
    if (c == 0xC3) {
      // Joins the two UTF-8 bytes of Ü into its code point: C3 gives 3 << 6 = C0, 9C gives 1C,
      // together DC. The high byte is zero.
      utf16 += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(cfg[i + 1]) & 0x3F));
      utf16 += '\0';
      // Skips the second UTF-8 byte, which is already part of the character just written.
      ++i;
    } else {
      utf16 += static_cast<char>(c);
      utf16 += '\0';
    }
  }
  // makeAircraft lays out the folder with an empty file first; the UTF-16 bytes then replace its
  // text.
  const fs::path file = makeAircraft(liveryRoot() / "u", "");
  test::writeFile(file, utf16);
  // The title comes back as UTF-8, equal to the literal in this source.
  EXPECT_EQ(titlesOf(lf_searchLiveriesinFile(1, file)), std::vector<std::string>{"DLH Ümlaut"});
}

// Model, texture and flight-model names are found as Windows finds them:
// without regard to case, "model." being the folder "model".
TEST_F(AircraftCfgTest, SectionFilesAreFoundWithoutRegardToCase) {
  const fs::path folder = liveryRoot() / "c";
  fs::create_directories(folder / "Model");
  fs::create_directories(folder / "Texture.Ala 14");
  test::writeFile(folder / "Plane.AIR", "");
  // All three names differ in case from those on disk: plane and Plane.AIR, the empty model and
  // Model, ala 14 and Texture.Ala 14. One failed lookup would drop the section, so the single
  // title proves all three.
  test::writeFile(folder / "aircraft.cfg",
                  test::aircraftCfg("A320", {fltsim(0, {"title=DLH case", "sim=plane", "model=",
                                                        "texture=ala 14", "atc_parking_codes=DLH"})}));
  EXPECT_EQ(titlesOf(lf_searchLiveriesinFile(1, folder / "aircraft.cfg")), std::vector<std::string>{"DLH case"});
}

// The simulator cuts "//" and ";" comments from file and folder names, but a
// title is its whole value.
TEST_F(AircraftCfgTest, PathValuesLoseTheirCommentsTitlesKeepThem) {
  const fs::path folder = liveryRoot() / "d";
  fs::create_directories(folder / "model.long");
  fs::create_directories(folder / "texture.Ala 14");
  test::writeFile(folder / "plane.air", "");
  // After the cut the names must also lose the blank before the comment: "plane ;AI only" has to
  // become plane.air and "Ala 14 ; blue" the folder "texture.Ala 14", whose inner blank stays.
  test::writeFile(folder / "aircraft.cfg",
                  test::aircraftCfg("A320", {fltsim(0, {"title=DLH //repaint", "sim=plane ;AI only",
                                                        "model=long //clean,long", "texture=Ala 14 ; blue",
                                                        "atc_parking_codes=DLH"})}));
  EXPECT_EQ(titlesOf(lf_searchLiveriesinFile(1, folder / "aircraft.cfg")), std::vector<std::string>{"DLH //repaint"});
  // Finding the title is not enough: no lookup may have left a report either.
  EXPECT_TRUE(incompleteSectionLines.snapshot().empty());
}

// A section whose files the file system cannot tell about (a texture name too
// long for it) once took the whole file with it.
TEST_F(AircraftCfgTest, AFileSystemErrorSkipsOnlyItsSection) {
  // The folder name would be "texture." plus 300 letters, more than the 255 bytes common Linux
  // file systems allow, so asking for it is an error and not a plain "does not exist".
  const std::string cfg = test::aircraftCfg(
      "A320", {fltsim(0, {"title=DLH long texture", "sim=air", "model=", "texture=" + std::string(300, 'x'),
                          "atc_parking_codes=DLH"}),
               fltsim(1, usableSection("DLH fine", "DLH"))});
  const fs::path file = makeAircraft(liveryRoot() / "e", cfg);
  EXPECT_EQ(titlesOf(lf_searchLiveriesinFile(1, file)), std::vector<std::string>{"DLH fine"});
  const std::vector<std::string> incomplete = incompleteSectionLines.snapshot();
  // Asserted, because the next line reads the first element.
  ASSERT_EQ(incomplete.size(), 1u);
  // Just the start is compared, since what follows "skipped: " is left open here. The line names
  // the folder, not the file.
  EXPECT_TRUE(incomplete[0].starts_with((liveryRoot() / "e").string() + " [fltsim.0] skipped: ")) << incomplete[0];
}

// The published aircraft with its folder tree (empty files): its model line
// carries a comment, its parking codes are military, its type needs a fix.
TEST_F(AircraftCfgTest, RealAircraftCfgWithItsTree) {
  const fs::path folder = test::makeRealAircraft(liveryRoot());

  const LiveryList liveries = lf_searchLiveriesinFile(1, folder / "Aircraft.cfg");
  // Asserted, because front() and back() on an empty list are undefined.
  ASSERT_EQ(liveries.size(), 2u);
  // 14-70 is in the database (airline AME); 14-71 is not, and the type is not
  // Heavy, so that livery is private.
  EXPECT_EQ(liveries.front().airl, "AME");
  EXPECT_EQ(liveries.front().title, "MAIW_NBAI_T1_SAF Ala14 CE-16 11");
  EXPECT_EQ(liveries.front().atcid, "14-70");
  EXPECT_EQ(liveries.back().airl, "PVT");
  EXPECT_EQ(liveries.back().atcid, "14-71");
  for (const LiveryData& livery : liveries) EXPECT_EQ(livery.type, "EUFI");

  const std::string file = (folder / "Aircraft.cfg").string();
  EXPECT_EQ(fixLines.snapshot(), std::vector<std::string>{"Model fix: Typhoon found in " + file + " changed into EUFI"});
  // An invalid parking code is reported once for each section, padded to 12 characters, and does
  // not cost the livery its place in the result.
  EXPECT_EQ(invalidAirlineLines.snapshot(),
            (std::vector<std::string>{"141F         in " + file + " [fltsim.0]", "141F         in " + file + " [fltsim.1]"}));
  const std::vector<std::string> incomplete = incompleteSectionLines.snapshot();
  // Both liveries were returned although two lines stand here, so this list also holds remarks on
  // sections that were kept, not just on skipped ones.
  EXPECT_EQ(incomplete.size(), 2u);
  EXPECT_TRUE(hasLine(incomplete, file + " [fltsim.0] icao_airline is missing, or it has invalid info "));
}

}  // namespace
}  // namespace qhv
