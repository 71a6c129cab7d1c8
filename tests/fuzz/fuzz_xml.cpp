// Parses fuzzer bytes as an XML document, then reads every element through
// every getter and prints the document again. A document that parses never
// nests deeper than the bound that protects the recursive parser.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "KMXml.h"

namespace {

void Visit(km::KMXmlNode node) {
  // Iterative walk: deep documents must not exhaust the stack here.
  std::vector<std::pair<km::KMXmlNode, int>> pending{{node, 1}};
  while (!pending.empty()) {
    km::KMXmlNode n = pending.back().first;
    const int depth = pending.back().second;
    pending.pop_back();
    if (depth > km::KMXml::MaxNestingDepth) abort();  // the nesting scan missed a level
    (void)n.GetName();
    (void)n.GetText();
    wxArrayString names;
    n.GetAttributeNames(names);
    names.Add("value");
    for (const wxString& name : names) {
      (void)n.GetInt(name, 1);
      (void)n.GetFloat(name, 1.0f);
      (void)n.GetString(name, "d");
      (void)n.GetBool(name, true);
      (void)n.HasAttribute(name);
    }
    (void)n.GetChild("value", false);
    km::KMXmlNodeList children;
    n.GetChildren(children);
    for (const km::KMXmlNode& child : children) pending.emplace_back(child, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  km::KMXml xml;
  if (!xml.ParseBytes(reinterpret_cast<const char*>(data), size)) return 0;
  Visit(xml.GetRoot());
  std::string text;
  xml.ToString(text);
  km::KMXml again;
  again.ParseBytes(text.data(), text.size());
  Visit(again.GetRoot());
  return 0;
}
