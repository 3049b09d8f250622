// The listing as a JSON document ({"count", "devices"}), for printJson and the explanation.
#ifndef VOPXILUR_TOOLS_FIND_LISTINGJSON_H
#define VOPXILUR_TOOLS_FIND_LISTINGJSON_H

#include <nlohmann/json.hpp>

#include <vector>

#include "find/finder.h"

namespace nFinder {

nlohmann::ordered_json listingJson(const std::vector<sFoundDevice>& devices);

}  // namespace nFinder

#endif
