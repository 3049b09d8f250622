// What vopxi-find prints of a listing: columns of text, the table of devices and the listing
// as JSON.
#ifndef VOPXILUR_TOOLS_FIND_REPORTS_H
#define VOPXILUR_TOOLS_FIND_REPORTS_H

#include <nlohmann/json.hpp>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "find/listing.h"

namespace nFinder {

// Rows of text in columns: the first row is the heading, underlined with dashes; each column
// as wide as its widest cell, two spaces apart, the last column not padded.
void printColumns(const std::vector<std::vector<std::string>>& rows, std::ostream& out);

void printTable(const std::vector<sFoundDevice>& devices, std::ostream& out);

// The listing as a JSON document ({"count", "devices"}), alone or within the explanation's.
nlohmann::ordered_json listingJson(const std::vector<sFoundDevice>& devices);
// Registry strings need not be UTF-8; such bytes are printed as U+FFFD.
void printJsonDocument(const nlohmann::ordered_json& document, std::ostream& out);
void printJson(const std::vector<sFoundDevice>& devices, std::ostream& out);

}  // namespace nFinder

#endif
