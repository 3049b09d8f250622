// vopxi-find: lists the devices that the vopxilur module finds. See command.h.
#include <iostream>
#include <string>
#include <vector>

#include "tools/find/command.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return nFind::runFinder(arguments, std::cout, std::cerr);
}
