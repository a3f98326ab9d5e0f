#pragma once
// The plug-in of the page test builds: it gives every page, before its own scripts, what the test
// set in the environment: the page to open, the addresses of the test's recorder and the script
// in the file MONDREVIX_TEST_SCRIPT.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "trellis/plugin.hpp"

inline std::string test_environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

class TestEnvironment : public trellis::Plugin {
public:
    std::string_view name() const override { return "test-environment"; }
    std::vector<std::string> page_scripts() const override {
        const nlohmann::json settings = {
            {"page", test_environment("MONDREVIX_TEST_PAGE")},
            {"recorder", test_environment("MONDREVIX_TEST_RECORDER")},
            {"alternate", test_environment("MONDREVIX_TEST_ALTERNATE")},
        };
        std::vector<std::string> scripts = {"window.__TRELLIS_TEST__ = " + settings.dump() + ";"};
        if (std::ifstream script{test_environment("MONDREVIX_TEST_SCRIPT")})
            scripts.emplace_back(std::istreambuf_iterator<char>(script), std::istreambuf_iterator<char>());
        return scripts;
    }
};
