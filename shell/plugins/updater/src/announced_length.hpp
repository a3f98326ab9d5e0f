#pragma once
// The length an answer announces, with its body read to the end of the connection instead.
//
// libsoup stops reading a body at its announced Content-Length and drops what follows, so a body
// longer than announced would be cut to size unseen; the updater holds the whole body against
// the announcement instead. libsoup has no switch for this. While it parses an answer's status
// line and headers, and before it chooses how the body is framed, it sets the message's status
// code: at that notification the Content-Length is taken away and kept, which leaves the body
// framed by the end of the connection (the updater's requests ask the server to close it).
// Should a later libsoup frame the body before that notification, bodies are again cut at the
// announced length (the transfer tests' "/longer" case fails), and a download cut so still fails
// its signature check.

#include <libsoup/soup.h>

#include <cstdint>
#include <optional>

#include "trellis/result.hpp"

namespace trellis::plugins::updater {

// Call before the message is sent, on the thread that sends it.
void read_body_to_connection_end(SoupMessage* message);

// What the message's answer announced: its Content-Length headers, which must all name the same
// number; none when the body is framed otherwise.
Result<std::optional<std::uint64_t>> announced_length(SoupMessage* message);

}  // namespace trellis::plugins::updater
