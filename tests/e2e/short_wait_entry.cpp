// A test build of the program's entry whose later launch waits only 2 s for the running host,
// so that a test sees it give up without waiting the shipped time.

#include "entry/enter.hpp"

int main(int argc, char** argv) { return app_lib::enter(argc, argv, std::chrono::seconds{2}); }
