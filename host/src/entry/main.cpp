// The program's entry. It links GIO and the C++ runtime only, so that a later launch, which hands
// its arguments to the running host and ends, loads nothing else (entry/enter.cpp).

#include "entry/enter.hpp"
#include "trellis/plugins/single_instance_claim.hpp"

int main(int argc, char** argv) {
    return app_lib::enter(argc, argv, trellis::plugins::single_instance::answer_limit);
}
