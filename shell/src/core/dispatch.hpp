#pragma once
// From a posted message to a running command: the key check, admission and routing to the host's
// handler, a command group of the shell or a plug-in. Main thread.

#include <memory>
#include <string>
#include <string_view>

#include "ipc/message.hpp"
#include "trellis/backend.hpp"
#include "trellis/ipc.hpp"

namespace trellis {
class App;
}

namespace trellis::ipc {

// The page behind a message, as its web view's own state tells: never what the page says.
struct Sender {
    PageRef page;
    std::string_view window;
    std::string_view webview;
    bool local = false;     // its document was served by the app itself
    std::string_view url;   // its document's address
};

// Handles one posted message; false when it was dropped, leaving `reply` untouched.
bool receive(App& app, const Sender& sender, std::string_view text, const std::shared_ptr<PageReply>& reply);

// Admits the message and runs its command. The answer goes to `reply`, from the main thread,
// unless the sender's document has gone by then.
void dispatch(App& app, const Sender& sender, Message message, std::shared_ptr<PageReply> reply);

}  // namespace trellis::ipc
