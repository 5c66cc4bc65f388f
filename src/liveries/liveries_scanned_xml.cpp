// Writer and reader of output/LiveriesScanned.xml.
#include "liveries/liveries_scanned_xml.h"

#include <string_view>

#include <fmt/format.h>

#include <pugixml.hpp>

#include "foundation/log.h"
#include "foundation/program_paths.h"
#include "foundation/text_files.h"
#include "foundation/user_errors.h"
#include "foundation/xml_meta.h"

namespace qhv {

namespace {

// Shared by writer and reader: with a changed element name, files saved before would fail to load
// as having no section or no liveries.
constexpr const char* LIVERIES_ELEMENT = "liveries";
constexpr const char* LIVERY_ELEMENT = "liv";
// A livery whose aircraft.cfg is Windows-1252 (its title is stored in UTF-8).
constexpr const char* CHARSET_ATTRIBUTE = "charset";
constexpr const char* WINDOWS1252_CHARSET = "ANSI";

// The attribute name of element; UserErrorException 999 when it is missing
// (present and empty is fine).
std::string lf_requiredAttribute(const pugi::xml_node& element, const char* name) {
  // pugixml hands back a null attribute when the name is absent, and only that tests false;
  // airl="" passes and gives an empty string.
  const pugi::xml_attribute attribute = element.attribute(name);
  if (!attribute) {
    throw gf_userError<LIVERY_ATTRIBUTE_MISSING>(name, element.name());
  }
  return attribute.value();
}

}  // namespace

void lf_writeLiveriesScanned() {
  if (liveriesList.empty()) return;
  pugi::xml_document document;
  gf_writeMeta(document);
  pugi::xml_node liveries = document.append_child(LIVERIES_ELEMENT);
  for (const LiveryData& livery : liveriesList) {
    pugi::xml_node liv = liveries.append_child(LIVERY_ELEMENT);
    liv.append_attribute("airl").set_value(livery.airl.c_str());
    liv.append_attribute("type").set_value(livery.type.c_str());
    // Optional attributes are written only when they differ from what the reader assumes for a
    // missing one: no cargo, empty atcid, not Windows-1252.
    if (livery.cargo) liv.append_attribute("cargo").set_value("true");
    liv.append_attribute("title").set_value(livery.title.c_str());
    if (!livery.atcid.empty()) liv.append_attribute("atcid").set_value(livery.atcid.c_str());
    // The simulator holds the title in the form of its file.
    if (livery.windows1252) liv.append_attribute(CHARSET_ATTRIBUTE).set_value(WINDOWS1252_CHARSET);
  }
  // Whole or not at all: a half-written file would later read as missing.
  std::string error;
  if (!gf_saveXmlReplacing(document, liveriesScannedFile, error)) {
    // Built once, so that the log and the caller get the same text.
    const UserErrorException failure = gf_userError<LIVERIES_FILE_NOT_SAVED>(liveriesScannedFile.string(), error);
    gf_logWarning(failure.what());
    throw failure;
  }
  gf_log(fmt::format("{} liveries in {}", liveriesList.size(), liveriesScannedFile.string()));
}

void lf_readLiveriesScanned() {
  // Cleared before loading, so a file that fails to load leaves an empty list, not the earlier
  // records.
  liveriesList.clear();
  const std::string path = liveriesScannedFile.string();
  pugi::xml_document document;
  if (!document.load_file(liveriesScannedFile.c_str(), pugi::parse_default, pugi::encoding_auto)) {
    throw gf_userError<LIVERIES_FILE_NOT_READ>(path);
  }
  const pugi::xml_node liveries = document.child(LIVERIES_ELEMENT);
  if (!liveries) throw gf_userError<LIVERIES_SECTION_MISSING>(path);

  for (const pugi::xml_node& liv : liveries.children(LIVERY_ELEMENT)) {
    LiveryData livery;
    livery.airl = lf_requiredAttribute(liv, "airl");
    livery.type = lf_requiredAttribute(liv, "type");
    livery.title = lf_requiredAttribute(liv, "title");
    // A missing attribute yields "" here, never a null pointer, so the string can be built from it
    // directly.
    livery.atcid = liv.attribute("atcid").value();
    livery.cargo = liv.attribute("cargo").as_bool(false);
    // The string_view makes this a comparison of text, not of pointers; it is case-sensitive, and
    // a missing charset gives false.
    livery.windows1252 = std::string_view(liv.attribute(CHARSET_ATTRIBUTE).value()) == WINDOWS1252_CHARSET;
    liveriesList.push_back(std::move(livery));
  }
  if (liveriesList.empty()) throw gf_userError<NO_LIVERIES_IN_FILE>(path);
  // lf_buildAirlineIndex needs equal airline and type side by side: from AAL/B738, AAL/A320,
  // AAL/B738 it would drop the third. The list sort is stable, so records equal in airl, type and
  // title keep their file order.
  liveriesList.sort(LiveryOrder{});
  gf_log(fmt::format("{} liveries read from {}", liveriesList.size(), path));
}

}  // namespace qhv
