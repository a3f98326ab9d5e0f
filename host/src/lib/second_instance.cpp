#include "host.hpp"

namespace app_lib {

void handle_second_instance(trellis::App&, std::vector<std::string>, std::string) {}

}  // namespace app_lib
