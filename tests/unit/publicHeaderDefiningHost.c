/* A translation unit that defines an entry point itself, as a test double of the module does:
 * with VOPXILUR_NO_DLLIMPORT the header declares the entry points without dllimport, so that a
 * definition agrees with its declaration (a Windows compiler refuses to define a dllimport
 * function). */
#define VOPXILUR_NO_DLLIMPORT
#include <vopxilur/vopxilur.h>

int32_t VOPXILUR_CALL nVOPXIFINDER100_getControllerIDSELMap(void)
{
    return kStatusFeatureNotSupported;
}
