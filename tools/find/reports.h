// What vopxi-find prints of a listing: columns of text, the table of devices and the listing
// as JSON.
#ifndef VOPXILUR_TOOLS_FIND_REPORTS_H
#define VOPXILUR_TOOLS_FIND_REPORTS_H

#include <nlohmann/json.hpp>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "toolkit/host/listing.h"

namespace nFind {

// Rows of text in columns, as lines: the first row is the heading, underlined with dashes
// (its rule), then one line per row; each column as wide as its widest cell, two spaces apart,
// the last column not padded.
std::vector<std::string> columnLines(const std::vector<std::vector<std::string>>& rows);

// The width that a table's lines keep to, so that it reads on a terminal of 100 columns.
constexpr std::size_t kTableWidth = 100;

void printTable(const std::vector<nHost::sFoundDevice>& devices, std::ostream& out);

// The listing as a JSON document ({"count", "devices"}), alone or within the explanation's.
nlohmann::ordered_json listingJson(const std::vector<nHost::sFoundDevice>& devices);
// Registry strings need not be UTF-8; such bytes are printed as U+FFFD.
void printJsonDocument(const nlohmann::ordered_json& document, std::ostream& out);
void printJson(const std::vector<nHost::sFoundDevice>& devices, std::ostream& out);

}  // namespace nFind

#endif
