// The velkor executable.

#include "tools/velkor/driver/entry.hpp"

int main(int argc, char** argv) { return velkor::main(argc, argv); }
