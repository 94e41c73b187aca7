// The entry of xingtang-host on Linux: the arguments are UTF-8 already.
#include <string>
#include <vector>

#include "host/program_entry.h"

int main(int argc, char** argv) { return xt::host::RunProgram(std::vector<std::string>(argv + 1, argv + argc)); }
