#pragma once
// The host's commands over the vault: get, set and delete a named secret. Each takes the vault at
// once and answers later, from the vault's own queue, in the order the commands came.

#include "trellis/ipc.hpp"

namespace app_lib {

// "name": the value kept under it as a string, or null (also while the vault cannot be read).
void secret_get(trellis::InvokeRequest& request);
// "name", "value": null, or a rejection with the vault's message.
void secret_set(trellis::InvokeRequest& request);
// "name": null, or a rejection with the vault's message.
void secret_delete(trellis::InvokeRequest& request);

}  // namespace app_lib
