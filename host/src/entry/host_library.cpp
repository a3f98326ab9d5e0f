// The one symbol that the host library shows its entry (host_library.map hides the rest).

#include "entry/host_door.hpp"
#include "lib/host.hpp"

extern "C" int mondrevix_host_entry(int argc, char** argv, GApplication* claimed) {
    using trellis::glib::GObjectPtr;
    return app_lib::process_entry(argc, argv, {GObjectPtr<GApplication>::adopt(claimed)});
}
