/*
 * Starts the program in two stages. It first claims the application identifier and, only when this
 * launch goes on, loads the host library relative to the executable's folder and calls its entry.
 * Each failure prints one line to standard error and returns the fatal exit code.
 */
#include "entry/enter.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

#include "entry/host_door.hpp"
#include "manifest/identifier.hpp"
#include "trellis/executable.hpp"
#include "trellis/fatal.hpp"
#include "trellis/plugins/single_instance_claim.hpp"
#include "trellis/standard_streams.hpp"

namespace app_lib {
namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "error while starting mondrevix desktop: %s\n", message.c_str());
    return trellis::fatal_exit_code;
}

}  // namespace

int enter(int argc, char** argv, std::chrono::seconds answer_limit) {
    trellis::reserve_standard_streams();
    auto claimed = trellis::plugins::single_instance::claim(app_identifier, {argv, argv + argc}, answer_limit);
    if (!claimed) return fail(claimed.error().message);

    auto executable = trellis::executable_path();
    if (!executable) return fail(executable.error().message);
    const std::string library = (executable->parent_path() / host_library_path).string();
    // Bound lazily, as the dynamic loader binds an executable's own libraries.
    void* host = dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!host) return fail(dlerror());
    auto entry = reinterpret_cast<MondrevixHostEntry>(dlsym(host, host_entry_name));
    if (!entry) return fail(dlerror());
    // release hands the application's reference to the library's entry, which adopts it.
    return entry(argc, argv, claimed->application.release());
}

}  // namespace app_lib
