// Writing and reading of the meta block.
#include "foundation/xml_meta.h"

#include <string>

#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/time_texts.h"
#include "foundation/version.h"

namespace qhv {

bool gf_appendInfo(pugi::xml_node META, std::string_view NAME, std::string_view VALUE) {
  pugi::xml_node info = META.append_child("info");
  if (!info) return false;
  pugi::xml_attribute name = info.append_attribute("name");
  if (!name || !name.set_value(std::string(NAME).c_str())) return false;
  pugi::xml_attribute value = info.append_attribute("value");
  return value && value.set_value(std::string(VALUE).c_str());
}

bool gf_writeMeta(pugi::xml_node PARENT) {
  const pugi::xml_node block = PARENT.append_child("meta");
  if (!block) return false;
  return gf_appendInfo(block, meta::author.name, productName) &&
         gf_appendInfo(block, meta::version.name, programVersion.toString()) &&
         gf_appendInfo(block, meta::date.name, gf_utcDateText()) &&
         gf_appendInfo(block, meta::copyright.name, meta::copyright.defaultValue) &&
         gf_appendInfo(block, simulatorName, simulatorFamily);
}

bool gf_readMetaInfo(const pugi::xml_document& DOCUMENT, StringParameter& HOLDER) {
  try {
    pugi::xpath_variable_set variables;
    variables.set("name", HOLDER.name.c_str());
    const pugi::xpath_query query("/meta/info[@name=$name]", &variables);
    const pugi::xml_node entry = DOCUMENT.select_node(query).node();
    if (!entry) {
      HOLDER.value = std::string();
      return false;
    }
    HOLDER.value = std::string(entry.attribute("value").as_string());
    return true;
  } catch (const pugi::xpath_exception& e) {
    gf_log(e.what());
    return false;
  }
}

bool gf_metaAccepted(const pugi::xml_document& DOCUMENT) {
  return gf_readMetaInfo(DOCUMENT, meta::author) && gf_readMetaInfo(DOCUMENT, meta::date) &&
         gf_readMetaInfo(DOCUMENT, meta::version);
}

}  // namespace qhv
