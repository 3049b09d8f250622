// The explanation printed: one line per interface in words, as a table, or with the listing in
// one JSON document. Words, codes and the fields beside them come from the verdict table.
#ifndef VOPXILUR_TOOLS_FIND_EXPLANATIONREPORT_H
#define VOPXILUR_TOOLS_FIND_EXPLANATIONREPORT_H

#include <ostream>
#include <string>
#include <vector>

#include "tools/find/explanation.h"

namespace nFind {

// The pieces on lines indented by four spaces, as many on a line as fit within kTableWidth;
// a piece too long for a line of its own is cut, ending in "...".
std::vector<std::string> wrappedFacts(const std::vector<std::string>& pieces);

// One line's verdict in words, from the verdict table ("listed as item 0", "no value
// serialNumber", ...), with a note for each value of a non-string type.
std::string verdictText(const sExplainedInterface& explained);

// The table: each interface's line, then the facts of its device below it.
void printExplanation(const sExplanation& explanation, std::ostream& out);
// The listing and the explanation in one JSON document.
void printExplanationJson(const std::vector<nHost::sFoundDevice>& devices, const sExplanation& explanation,
                          std::ostream& out);

}  // namespace nFind

#endif
