// The velkor executable.

#include "tools/velkor/app.hpp"

int main(int argc, char** argv) { return velkor::main(argc, argv); }
