/*
 * At the TLS handshake of each message's connection, limits the protocols offered to "http/1.1";
 * connections without TLS are left as they are.
 */
#include "http1_only.hpp"

namespace trellis::plugins::updater {
namespace {

void before_handshake(SoupMessage*, GSocketClientEvent event, GIOStream* connection, gpointer) {
    static const gchar* const http1[] = {"http/1.1", nullptr};
    if (event == G_SOCKET_CLIENT_TLS_HANDSHAKING && G_IS_TLS_CONNECTION(connection))
        g_tls_connection_set_advertised_protocols(G_TLS_CONNECTION(connection), http1);
}

}  // namespace

void offer_only_http1(SoupMessage* message) {
    g_signal_connect(message, "network-event", G_CALLBACK(before_handshake), nullptr);
}

}  // namespace trellis::plugins::updater
