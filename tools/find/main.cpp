// vopxi-find: lists the devices that the vopxilur module finds. See finder.h.
#include <iostream>
#include <string>
#include <vector>

#include "find/finder.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return nFinder::runFinder(arguments, std::cout, std::cerr);
}
