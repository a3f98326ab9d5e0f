#pragma once
// The door between the program's entry (main.cpp), which links only GIO, and the rest of the
// host, a shared library that the entry loads once it knows that this launch goes on.

#include <gio/gio.h>

namespace app_lib {

// The library, from the folder of the executable.
inline constexpr const char* host_library_path = "../lib/libmondrevix-host.so";
inline constexpr const char* host_entry_name = "mondrevix_host_entry";

}  // namespace app_lib

extern "C" {
// Runs the host with the application that owns the name (its reference is taken over; null when
// the launch runs alone without one) and returns the process's exit code.
int mondrevix_host_entry(int argc, char** argv, GApplication* claimed);
using MondrevixHostEntry = decltype(&mondrevix_host_entry);
}
