// The meta block: what gf_writeMeta writes, and which files the acceptance
// check takes or refuses.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/xml_meta.h"

namespace qhv {
namespace {

// Indents by two blanks and leaves out the XML declaration, which pugixml would otherwise add on
// saving.
std::string lf_documentText(const pugi::xml_document& document) {
  std::ostringstream out;
  document.save(out, "  ", pugi::format_default | pugi::format_no_declaration);
  return out.str();
}

TEST(XmlMeta, WrittenBlockComesFirstWithItsEntriesInOrderAndPassesTheCheck) {
  pugi::xml_document document;
  ASSERT_TRUE(gf_writeMeta(document));
  document.append_child("parameters");
  document.append_child("parkpositions");

  // A declaration node would also be a child of the document, so this shows that nothing at all
  // stands before the block.
  EXPECT_STREQ(document.first_child().name(), "meta");
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto info : document.child("meta").children("info"))
    entries.emplace_back(info.attribute("name").as_string(), info.attribute("value").as_string());
  // Asserted rather than expected, because the indexing below would run past the end of a shorter
  // list.
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{"author", "Quillhaven_P3D"}));
  EXPECT_EQ(entries[1], (std::pair<std::string, std::string>{"version", "11.7.0"}));
  EXPECT_EQ(entries[2].first, "date");
  // The date is that of the day the test runs, so only its form is checked, for example "Dec 15,
  // 2026".
  EXPECT_TRUE(std::regex_match(entries[2].second, std::regex(R"([A-Z][a-z]{2} \d\d, \d{4})"))) << entries[2].second;
  EXPECT_EQ(entries[3], (std::pair<std::string, std::string>{"copyright", std::string(meta::copyrightLine)}));
  EXPECT_EQ(entries[4], (std::pair<std::string, std::string>{"P3D", "v5/v6"}));
  // name comes before value
  EXPECT_NE(lf_documentText(document).find("<info name=\"author\" value=\"Quillhaven_P3D\" />"), std::string::npos);

  // The same document read back.
  pugi::xml_document reread;
  ASSERT_TRUE(reread.load_string(lf_documentText(document).c_str()));
  EXPECT_TRUE(gf_metaAccepted(reread));
  // After the check, the shared holders meta::version and meta::author hold the values of the
  // document.
  EXPECT_EQ(meta::version.value.get(), "11.7.0");
  EXPECT_EQ(meta::author.value.get(), "Quillhaven_P3D");
}

// Acceptance asks only that the three entries are present in a top-level meta block. Their order
// and values do not matter, and even a missing value attribute passes.
TEST(XmlMeta, FilesWithoutAuthorDateAndVersionAtTheTopAreRefused) {
  struct Case {
    const char* label;
    const char* xml;
    bool accepted;
  };
  const Case cases[] = {
      {"no meta", "<parameters/><parkpositions/>", false},
      {"no date", "<meta><info name='author' value='x'/><info name='version' value='1.0.0'/></meta>", false},
      {"nested meta", "<root><meta><info name='author' value='x'/><info name='date' value='d'/>"
                      "<info name='version' value='v'/></meta></root>",
       false},
      {"empty values count", "<meta><info name='author'/><info name='date' value=''/><info name='version' value='v'/></meta>",
       true},
      {"any order in the file", "<meta><info name='version' value='v'/><info name='date' value='d'/>"
                                "<info name='author' value='a'/></meta><parameters/>",
       true},
  };
  for (const Case& c : cases) {
    pugi::xml_document document;
    // Some cases have several top-level elements, which pugixml loads without an error, so a
    // refusal comes from the check and not from the parser.
    ASSERT_TRUE(document.load_string(c.xml)) << c.label;
    EXPECT_EQ(gf_metaAccepted(document), c.accepted) << c.label;
  }
}

// A failed read must not leave the former value behind: "stale" is replaced by an empty text, so a
// holder cannot carry one file's value over to the next.
TEST(XmlMeta, MissingEntryEmptiesItsHolder) {
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string("<meta><info name='author' value='someone'/></meta>"));
  StringParameter holder{"version", "stale"};
  EXPECT_FALSE(gf_readMetaInfo(document, holder));
  EXPECT_TRUE(holder.value.empty());
  // A name is matched as a whole text, quotes and all.
  StringParameter odd{"auth'or", "stale"};
  // The apostrophe must neither raise an error nor let the name match the existing "author" entry;
  // it is simply a name that is not there.
  EXPECT_FALSE(gf_readMetaInfo(document, odd));
}

}  // namespace
}  // namespace qhv
