#include "source/platform/startUp/processEnding.h"

namespace nPlatform {

bool gProcessEnding = false;

}  // namespace nPlatform
