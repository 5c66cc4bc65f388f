// Writing and reading of the meta block.
#include "foundation/xml_meta.h"

#include <string>

#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/time_texts.h"
#include "foundation/version.h"

namespace qhv {

// Both views are copied into strings because pugixml's set_value here takes a null-terminated
// text. A failure part way removes nothing, so false can leave an entry without its value in meta.
bool gf_appendInfo(pugi::xml_node meta, std::string_view nameIn, std::string_view valueIn) {
  pugi::xml_node info = meta.append_child("info");
  if (!info) return false;
  pugi::xml_attribute name = info.append_attribute("name");
  if (!name || !name.set_value(std::string(nameIn).c_str())) return false;
  pugi::xml_attribute value = info.append_attribute("value");
  return value && value.set_value(std::string(valueIn).c_str());
}

bool gf_writeMeta(pugi::xml_node parent) {
  const pugi::xml_node block = parent.append_child("meta");
  if (!block) return false;
  // The chain stops at the first entry that fails, and the entries already appended stay in
  // parent.
  return gf_appendInfo(block, meta::author.name, productName) &&
         gf_appendInfo(block, meta::version.name, programVersion.toString()) &&
         gf_appendInfo(block, meta::date.name, gf_utcDateText()) &&
         gf_appendInfo(block, meta::copyright.name, meta::copyright.defaultValue) &&
         gf_appendInfo(block, simulatorName, simulatorFamily);
}

// The name is bound as an XPath variable, so a quote in it cannot change the query. A missing
// entry clears the holder's value, an XPath exception leaves it as it was, and an entry without a
// value attribute reads as empty but still counts as there.
bool gf_readMetaInfo(const pugi::xml_document& document, StringParameter& holder) {
  try {
    pugi::xpath_variable_set variables;
    variables.set("name", holder.name.c_str());
    const pugi::xpath_query query("/meta/info[@name=$name]", &variables);
    const pugi::xml_node entry = document.select_node(query).node();
    if (!entry) {
      holder.value = std::string();
      return false;
    }
    holder.value = std::string(entry.attribute("value").as_string());
    return true;
  } catch (const pugi::xpath_exception& e) {
    gf_log(e.what());
    return false;
  }
}

// Only presence counts; the values are not compared. A missing author ends the chain, so the date
// and version holders keep what an earlier call left.
bool gf_metaAccepted(const pugi::xml_document& document) {
  return gf_readMetaInfo(document, meta::author) && gf_readMetaInfo(document, meta::date) &&
         gf_readMetaInfo(document, meta::version);
}

}  // namespace qhv
