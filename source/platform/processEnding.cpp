#include "source/platform/processEnding.h"

namespace nPlatform {

bool gProcessEnding = false;

}  // namespace nPlatform
