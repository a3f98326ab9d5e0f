// Fuzzes what a page can post to the bridge: message reading (the written form's shorter road
// against the whole document), the key check, argument taking, admission and the answer text.
// Input: one flags byte (bit 0: local page, bit 1: the invoke key goes first, bits 2-3: the window
// label), then the posted text.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "ipc/message.hpp"
#include "trellis/acl.hpp"

namespace {

using namespace trellis;

void require(bool condition) {
    if (!condition) std::abort();
}

acl::GrantTable grants_of_main() {
    acl::CatalogueMap catalogues;
    for (auto& catalogue : acl::core_catalogues()) catalogues.emplace(catalogue.key, std::move(catalogue));
    auto resolved = acl::resolve(catalogues, {.windows = {"main"}, .permissions = {{"core:default"}}});
    if (!resolved) std::abort();
    return std::move(resolved.value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const acl::GrantTable table = grants_of_main();
    static const ipc::InvokeKey key(std::string(64, '7'));
    static const char* const windows[] = {"main", "Main", "main2", ""};
    if (size == 0) return 0;
    const bool local = data[0] & 1;
    std::string text = (data[0] & 2) ? key.text() : std::string();
    text.append(reinterpret_cast<const char*>(data) + 1, size - 1);

    auto received = ipc::read_message(key, text);
    if (std::holds_alternative<ipc::Dropped>(received)) {
        require(!text.starts_with(key.text()));
        return 0;
    }
    if (auto* malformed = std::get_if<ipc::Malformed>(&received)) {
        require(malformed->reason.starts_with("invalid IPC message: "));
        return 0;
    }
    auto& message = std::get<ipc::Message>(received);
    // The written form's shorter road reads what the whole document holds.
    auto whole = ipc::read_envelope(std::string_view(text).substr(key.text().size()));
    auto* same = std::get_if<ipc::Message>(&whole);
    require(same && same->command == message.command);
    if (const auto* json = message.body.json())
        require(same->body.json() && *same->body.json() == *json);
    else
        require(same->body.bytes() && *same->body.bytes() == *message.body.bytes());

    InvokeRequest request{.command = message.command, .body = std::move(message.body)};
    Arguments args(request);
    (void)args.text("event");
    (void)args.number("handler", UINT32_MAX);
    (void)args.optional("payload");

    auto admission = acl::admit(table, {.command = request.command,
                                        .window = windows[(data[0] >> 2) & 3],
                                        .webview = windows[(data[0] >> 2) & 3],
                                        .local = local,
                                        .url = local ? "trellis://localhost/" : "http://127.0.0.1:1/"});
    if (!admission) require(admission.error().message == "Command " + request.command + " not allowed by ACL");

    if (const auto* json = request.body.json()) {
        auto answer = ipc::json_text(*json);
        require(answer.find('\0') == std::string::npos && !nlohmann::json::parse(answer, nullptr, false).is_discarded());
    }
    return 0;
}
