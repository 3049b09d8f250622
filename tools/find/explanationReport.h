// The explanation printed: one line per interface in words, as a table, or with the listing in
// one JSON document. Words, codes and the fields beside them come from the verdict table.
#ifndef VOPXILUR_TOOLS_FIND_EXPLANATIONREPORT_H
#define VOPXILUR_TOOLS_FIND_EXPLANATIONREPORT_H

#include <ostream>
#include <string>
#include <vector>

#include "find/explanation.h"

namespace nFinder {

// One line's verdict in words ("listed as item 0", "no value serialNumber", ...), with a note
// for each value of a non-string type.
std::string verdictText(const sExplainedInterface& explained);

void printExplanation(const sExplanation& explanation, std::ostream& out);
// The listing and the explanation in one JSON document.
void printExplanationJson(const std::vector<sFoundDevice>& devices, const sExplanation& explanation, std::ostream& out);

}  // namespace nFinder

#endif
