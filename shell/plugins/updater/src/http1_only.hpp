#pragma once
// Keeps a request on HTTP/1.1, whose body the updater reads to the end of the connection and
// holds against the announced length. libsoup 3.4 has soup_message_set_force_http1 for this;
// the libsoup 3.2 of Debian 12 has no per-request switch (only the process-wide environment
// variable SOUP_FORCE_HTTP1), so the message's TLS connection is told to offer only "http/1.1"
// before its handshake. Remove this file, and call soup_message_set_force_http1 instead, once
// the oldest libsoup the host builds with is 3.4.

#include <libsoup/soup.h>

namespace trellis::plugins::updater {

// Call before the message is sent; safe for any message on the thread that sends it.
void offer_only_http1(SoupMessage* message);

}  // namespace trellis::plugins::updater
