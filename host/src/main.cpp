/*
 * Forwards argc and argv to process_entry and returns its result as the exit status.
 */
#include "lib/host.hpp"

int main(int argc, char** argv) { return app_lib::process_entry(argc, argv); }
