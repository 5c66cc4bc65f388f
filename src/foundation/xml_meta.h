// The meta block of the XML files that the program writes for itself and
// reads back (stand files, LiveriesScanned.xml): a top-level <meta> with one
// <info name=".." value=".."/> per entry, saying which program wrote the
// file, in which version, on which date, and for which simulator. Stand files
// are used only when the block names author, date and version.
#pragma once

#include <string_view>

#include <pugixml.hpp>

#include "foundation/setting_classes.h"

namespace qhv {

// The simulator family the program's files are written for; it names the
// simulator entry of the block.
inline constexpr std::string_view simulatorName = "P3D";
inline constexpr std::string_view simulatorFamily = "v5/v6";

// Appends the block to PARENT (the document): author, version, date,
// copyright and the simulator entry, in that order, each only when the one
// before was written. True when every entry was written.
bool gf_writeMeta(pugi::xml_node PARENT);

// Appends <info name=NAME value=VALUE/> to META.
bool gf_appendInfo(pugi::xml_node META, std::string_view NAME, std::string_view VALUE);

// Reads the entry named like HOLDER from the document's top-level <meta>
// into HOLDER's value (empty when it is missing); true when it was there.
bool gf_readMetaInfo(const pugi::xml_document& DOCUMENT, StringParameter& HOLDER);

// The acceptance check of the program's own files: author, date and version
// are read, in that order, into the holders of the catalogue; true when all
// three were there.
bool gf_metaAccepted(const pugi::xml_document& DOCUMENT);

}  // namespace qhv
