// Prints what our URL parser gives for each input of a case table (a JSON array of objects with
// "input"), in the shape that the URL test page reports for the web view's URL object; a failure
// also names our error.

#include <fstream>
#include <iostream>

#include <nlohmann/json.hpp>

#include "trellis/url.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: url-dump <cases.json>\n";
        return 2;
    }
    std::ifstream file(argv[1]);
    auto cases = nlohmann::json::parse(file, nullptr, false);
    if (!file || !cases.is_array()) {
        std::cerr << "url-dump: cannot read a JSON array from " << argv[1] << "\n";
        return 2;
    }
    auto out = nlohmann::json::array();
    for (const auto& entry : cases) {
        const auto input = entry.at("input").get<std::string>();
        auto url = trellis::parse_url(input);
        if (!url) {
            out.push_back({{"input", input}, {"failure", true}, {"error", url.error().message}});
            continue;
        }
        out.push_back({{"input", input}, {"href", url->href()}, {"protocol", url->protocol()},
                       {"username", url->username()}, {"password", url->password()}, {"host", url->host()},
                       {"hostname", url->hostname()}, {"port", url->port()}, {"pathname", url->pathname()},
                       {"search", url->search()}, {"hash", url->hash()}});
    }
    std::cout << out.dump() << "\n";
}
