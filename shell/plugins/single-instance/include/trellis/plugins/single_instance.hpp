#pragma once
// One running host per user session. The first launch owns the application's identifier as its
// name on the session bus; a later launch hands the running host its argument list (the program
// path first) and working directory while the application is built, and ends with the running
// host's answer, 0, before any later plug-in is set up or any window exists (see `claim` for an
// owner that does not answer or goes away). An activation by name (what `gapplication launch`
// sends) reaches the callback as a later launch without arguments. Without a session bus every
// launch runs alone.

#include <memory>
#include <string>
#include <vector>

#include "trellis/plugin.hpp"
#include "trellis/plugins/single_instance_claim.hpp"

namespace trellis::plugins::single_instance {

// Receives the argument list and working directory of a later launch of the program, in the
// running host, on the main thread.
using SecondInstanceCallback = void (*)(App& app, std::vector<std::string> args, std::string cwd);

// Asks for the name during its setup, under the configured identifier.
std::unique_ptr<Plugin> init(SecondInstanceCallback callback);
// Takes the application of a `claim` that the program made before it was built.
std::unique_ptr<Plugin> init(SecondInstanceCallback callback, Primary claimed);

// Gives up the name, so that a host started from now on is the running instance. The exit
// events do this by themselves; a road that ends the process without them (handing over to an
// installer) calls it first. Main thread.
void release(App& app);

}  // namespace trellis::plugins::single_instance
