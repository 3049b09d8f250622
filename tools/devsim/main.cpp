// vopxi-devsim: simulated devices in the Windows registry. See devsim.h.
#include <iostream>
#include <string>
#include <vector>

#include "tools/devsim/devsim.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return nDevsim::runDevsim(arguments, std::cout, std::cerr);
}
