// Serving the embedded assets: request resolution, decoding, content types and the page policy.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "asset_fixture.hpp"
#include "percent_decode.hpp"
#include "protocol/asset_response.hpp"
#include "protocol/content_type.hpp"
#include "protocol/page_policy.hpp"
#include "protocol/request_path.hpp"

namespace trellis::protocol {
namespace {

using ::testing::ElementsAre;

// Reads the plain fixture file for a key by appending the key, with its leading slash, to
// ASSET_FIXTURE_DIR; a file that cannot be opened gives an empty string.
std::string fixture_file(std::string_view key) {
    std::ifstream in(std::string(ASSET_FIXTURE_DIR) + std::string(key), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Fixture keys with hashed names, used by several cases below.
const std::string css = "/assets/index-BIeL-9_M.css";
const std::string js = "/assets/index-ZZf7zrW_.js";
const std::string wasm = "/assets/mondrevix_asset_viewer_bg-BMANs3aV.wasm";

TEST(ResolveRequest, FindsTheKeyOrFallsBackToThePage) {
    const AssetSet assets = test_assets::fixture();
    struct Case {
        std::string url, key;
    };
    // The path is cut at the first '?' or '#', whichever comes first, and percent-decoded.
    // Backslashes, encoded slashes and backslashes, and runs of slashes collapse into single '/'.
    // '.' and '..' segments, plain or encoded, are not resolved, so they miss and land on the
    // page, as do a case mismatch, an invalid escape, invalid UTF-8 and a decoded NUL. A trailing
    // slash after a file still finds the file, and a bare path without scheme or host is accepted.
    const Case cases[] = {
        {"trellis://localhost/", "/index.html"},
        {"trellis://localhost", "/index.html"},
        {"", "/index.html"},
        {"trellis://localhost/projects/abc", "/index.html"},
        {"trellis://localhost/projects/abc/", "/index.html"},
        {"trellis://localhost" + js + "?v=3&x=/favicon.svg#top", js},
        {"trellis://localhost" + js + "#frag?not-a-query", js},
        {"trellis://localhost/assets/%69ndex-BIeL-9_M.css", css},
        {"trellis://localhost" + wasm, wasm},
        {"trellis://localhost/favicon.svg", "/favicon.svg"},
        {"trellis://localhost/favicon.svg/", "/favicon.svg"},
        {"trellis://localhost/Favicon.svg", "/index.html"},
        {"trellis://localhost/guide", "/guide.html"},
        {"trellis://localhost/docs", "/docs/index.html"},
        {"trellis://localhost/docs/", "/docs/index.html"},
        {"trellis://localhost/..", "/index.html"},
        {"trellis://localhost/assets/../favicon.svg", "/index.html"},
        {"trellis://localhost/assets/./index-ZZf7zrW_.js", "/index.html"},
        {"trellis://localhost/assets/%2e%2e/favicon.svg", "/index.html"},
        {"trellis://localhost/%2E%2E/%2E%2E/etc/passwd", "/index.html"},
        {"trellis://localhost/assets\\index-ZZf7zrW_.js", js},
        {"trellis://localhost/assets%5Cindex-ZZf7zrW_.js", js},
        {"trellis://localhost/assets%2Findex-ZZf7zrW_.js", js},
        {"trellis://localhost//assets//\\index-ZZf7zrW_.js", js},
        {"trellis://localhost//etc/passwd", "/index.html"},
        {"trellis://localhost/C:%5CWindows%5Cwin.ini", "/index.html"},
        {"/favicon.svg", "/favicon.svg"},
        {"trellis://localhost/%ZZ%", "/index.html"},
        {"trellis://localhost/%FF%FE", "/index.html"},
        {"trellis://localhost/favicon.svg%00", "/index.html"},
    };
    for (const auto& c : cases) {
        Resolution resolution = resolve_request(assets, c.url);
        // With a page in the set every request ends on some asset, so asset is never null here.
        ASSERT_NE(resolution.asset, nullptr) << c.url;
        EXPECT_EQ(resolution.asset->key, c.key) << c.url;
    }
}

TEST(ResolveRequest, TriesEachFallbackInTurn) {
    const AssetSet assets = test_assets::fixture();
    // missed lists the keys tried before the hit, in order: the path, the path with .html, then
    // the path with /index.html.
    EXPECT_THAT(resolve_request(assets, "trellis://localhost/projects/abc").missed,
                ElementsAre("/projects/abc", "/projects/abc.html", "/projects/abc/index.html"));
    // The decoded '..' stays in the tried keys verbatim.
    EXPECT_THAT(resolve_request(assets, "trellis://localhost/assets/%2e%2e/x").missed,
                ElementsAre("/assets/../x", "/assets/../x.html", "/assets/../x/index.html"));

    // With no assets, the root maps to /index.html, its two suffixed forms are tried, and the last
    // fallback to /index.html is tried and recorded again before asset is left null.
    Resolution empty = resolve_request(AssetSet{}, "trellis://localhost/");
    EXPECT_EQ(empty.asset, nullptr);
    EXPECT_THAT(empty.missed,
                ElementsAre("/index.html", "/index.html.html", "/index.html/index.html", "/index.html"));
}

// Escapes of either case decode, while incomplete or non-hex escapes stay literal and a decoded
// NUL is kept. Invalid UTF-8 becomes U+FFFD once per maximal bad prefix: a truncated E2 82 gives
// one, while an encoded surrogate (ED A0 80), an overlong form (C0 AF) and a code point above
// U+10FFFF (F4 90 80 80) give one per byte, since their second byte already breaks the sequence.
// Raw bytes in the input are checked as well as decoded ones.
TEST(PercentDecode, DecodesEscapesAndReplacesInvalidUtf8) {
    // The UTF-8 encoding of U+FFFD, the replacement character.
    const std::string fffd = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"%69ndex", "index"},
        {"a%2Fb%5cc", "a/b\\c"},
        {"%", "%"},
        {"%4", "%4"},
        {"%zz%4g", "%zz%4g"},
        {"a%00b", std::string("a\0b", 3)},
        {"%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
        {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},
        {"%FF", fffd},
        {"%C3", fffd},
        {"%E2%82", fffd},
        {"%E2%82x", fffd + "x"},
        {"%ED%A0%80", fffd + fffd + fffd},
        {"%C0%AF", fffd + fffd},
        {"%F4%90%80%80", fffd + fffd + fffd + fffd},
        {"\xFF/ok", fffd + "/ok"},
    };
    for (const auto& [text, decoded] : cases) EXPECT_EQ(percent_decode(text), decoded) << text;
}

// An .svg key takes its type from the extension before any sniffing, even when its bytes look like
// WebAssembly. Otherwise a recognized signature beats the extension, so PNG bytes under .js are
// image/png and WebAssembly bytes under .bin or no extension are application/wasm. A RIFF WAVE
// header is not recognized and falls to the extension. Extensions match case-insensitively, and a
// name with no extension, a dot only in its folder, or a leading-dot name gets
// application/octet-stream.
TEST(ContentType, SvgThenSniffingThenExtension) {
    // Lengths are given explicitly so the embedded NUL bytes stay in the strings.
    const std::string wasm_magic("\0asm\1\0\0\0", 8);
    const std::string png_magic("\x89PNG\r\n\x1A\n....", 12);
    // The two RIFF containers differ only in their form type, so only the WEBP one is expected to
    // be recognized.
    const std::string webp("RIFF\x10\0\0\0WEBPVP8 ", 16);
    const std::string wave("RIFF\x10\0\0\0WAVEfmt ", 16);
    struct Case {
        std::string key, bytes, type;
    };
    const Case cases[] = {
        {"/favicon.svg", "<svg/>", "image/svg+xml"},
        {"/odd.svg", wasm_magic, "image/svg+xml"},
        {"/viewer.wasm", wasm_magic, "application/wasm"},
        {"/viewer.bin", wasm_magic, "application/wasm"},
        {"/viewer", wasm_magic, "application/wasm"},
        {"/picture.js", png_magic, "image/png"},
        {"/picture.webp", webp, "image/webp"},
        {"/sound.bin", wave, "application/octet-stream"},
        {"/a.js", "export {}", "text/javascript"},
        {"/a.mjs", "export {}", "text/javascript"},
        {"/a.css", "a{}", "text/css"},
        {"/a.less", "", "text/css"},
        {"/a.sass", "", "text/css"},
        {"/a.styl", "", "text/css"},
        {"/a.html", "<p>", "text/html"},
        {"/a.json", "{}", "application/json"},
        {"/a.jsonld", "{}", "application/ld+json"},
        {"/a.csv", "a,b", "text/csv"},
        {"/a.ico", "", "image/vnd.microsoft.icon"},
        {"/a.mp4", "", "video/mp4"},
        {"/a.rtf", "", "application/rtf"},
        {"/a.txt", "text", "text/plain"},
        {"/a.bin", "text", "application/octet-stream"},
        {"/a.map", "{}", "text/html"},
        {"/A.JS", "", "text/javascript"},
        {"/LICENSE", "text", "application/octet-stream"},
        {"/v1.2/LICENSE", "text", "application/octet-stream"},
        {"/.hidden", "", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(content_type(c.key, c.bytes), c.type) << c.key;
}

// The Kind chooses the directive a hash joins: Script hashes go to script-src and Style hashes to
// style-src.
constexpr CspHash script_a{CspHash::Kind::Script, "'sha256-A'"};
constexpr CspHash script_b{CspHash::Kind::Script, "'sha256-B'"};
constexpr CspHash style_c{CspHash::Kind::Style, "'sha256-C'"};

NonceSource counting_nonces() {
    // The counter lives in the lambda, so each source returns 1, 2, 3 in turn and every call of
    // counting_nonces starts again at 1, which makes expected nonces fixed.
    return [n = std::uint64_t{0}]() mutable { return ++n; };
}

TEST(PagePolicy, ExtendsScriptAndStyleSources) {
    const CspHash global[] = {script_a, script_b, style_c};
    const CspHash own[] = {{CspHash::Kind::Script, "'sha256-D'"}, script_a};
    struct Case {
        std::string configured;
        std::span<const CspHash> global, own;
        std::string page, header, page_after;
    };
    // With nothing to add the policy is returned as configured. Otherwise script hashes, global
    // then own, join script-src and style hashes join style-src, a duplicate such as script_a in
    // both lists appearing once. 'self' is added to an extended directive that lacks it, and a
    // missing script-src is created with 'self'. Extra spaces and empty directives are dropped,
    // and a repeated directive keeps its first occurrence. Script markers are numbered before
    // style markers, so the second script gets nonce 2 and the style 3.
    const Case cases[] = {
        {"default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'", {}, {}, "<p>",
         "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'", "<p>"},
        {"default-src 'self'; script-src 'self' 'wasm-unsafe-eval'", std::span(global, 2), {}, "<p>",
         "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'sha256-A' 'sha256-B'", "<p>"},
        {"default-src 'self'", std::span(global, 1), {}, "",
         "default-src 'self'; script-src 'self' 'sha256-A'", ""},
        {"script-src https://cdn.example", std::span(global, 1), {}, "",
         "script-src https://cdn.example 'self' 'sha256-A'", ""},
        {"script-src 'self'; style-src 'self'", global, own, "",
         "script-src 'self' 'sha256-A' 'sha256-B' 'sha256-D'; style-src 'self' 'sha256-C'", ""},
        {"  default-src   'self' ;; script-src 'self' ; script-src 'none';  ", {}, {}, "",
         "default-src 'self'; script-src 'self'", ""},
        {"script-src 'self'; style-src 'unsafe-inline'", {}, {},
         R"(<script nonce="__TRELLIS_SCRIPT_NONCE__"></script><style nonce="__TRELLIS_STYLE_NONCE__"></style><script nonce="__TRELLIS_SCRIPT_NONCE__">)",
         "script-src 'self' 'nonce-1' 'nonce-2'; style-src 'unsafe-inline' 'self' 'nonce-3'",
         R"(<script nonce="1"></script><style nonce="3"></style><script nonce="2">)"},
    };
    for (const auto& c : cases) {
        // A copy, because page_policy replaces the nonce markers in the page it is given.
        std::string page = c.page;
        EXPECT_EQ(page_policy(trellis::parse_policy(c.configured), c.global, c.own, page, counting_nonces()), c.header) << c.configured;
        EXPECT_EQ(page, c.page_after) << c.configured;
    }
}

TEST(PagePolicy, NoncesComeFromTheSystemsRandomSource) {
    std::string page = "__TRELLIS_SCRIPT_NONCE__ __TRELLIS_SCRIPT_NONCE__";
    // With the system source the two markers must get different nonces, and the header lists them
    // in page order.
    std::string header = page_policy(trellis::parse_policy("script-src 'self'"), {}, {}, page, random_nonce);
    // The nonces replace the markers in place, so the single space between them splits the
    // rewritten page.
    auto space = page.find(' ');
    std::string first = page.substr(0, space), second = page.substr(space + 1);
    EXPECT_NE(first, second);
    EXPECT_EQ(header, "script-src 'self' 'nonce-" + first + "' 'nonce-" + second + "'");
}

// The configured policy shared by the ServeAsset tests; it already has script-src, so pages only
// gain hashes and nonces there.
const trellis::PolicyDirectives configured_policy = trellis::parse_policy(
    "default-src 'self'; frame-src http://127.0.0.1:*; connect-src 'self' ipc: http://ipc.localhost "
    "http://127.0.0.1:*; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob: https:; media-src 'self' blob:; font-src 'self' data:");

TEST(ServeAsset, AnswersWithTheFileItsTypeAndForDocumentsThePolicy) {
    const AssetSet assets = test_assets::fixture();
    struct Case {
        std::string url, file, type;
        bool page;
    };
    // Every hit answers 200 with its type and the fixture's bytes, and only HTML and SVG documents
    // carry a policy; scripts, styles and WebAssembly come without one. Fallbacks such as
    // /projects/abc or an encoded '..' serve the page together with its policy.
    const Case cases[] = {
        {"trellis://localhost/", "/index.html", "text/html", true},
        {"trellis://localhost/projects/abc", "/index.html", "text/html", true},
        {"trellis://localhost" + js + "?v=1#x", js, "text/javascript", false},
        {"trellis://localhost/assets/%69ndex-BIeL-9_M.css", css, "text/css", false},
        {"trellis://localhost" + wasm, wasm, "application/wasm", false},
        // An SVG opened as a document runs its scripts as a page does.
        {"trellis://localhost/favicon.svg", "/favicon.svg", "image/svg+xml", true},
        {"trellis://localhost/%2e%2e", "/index.html", "text/html", true},
        {"trellis://localhost/docs", "/docs/index.html", "text/html", true},
    };
    for (const auto& c : cases) {
        AssetResponse response = serve_asset(assets, configured_policy, c.url);
        EXPECT_EQ(response.status, 200) << c.url;
        EXPECT_EQ(response.content_type, c.type) << c.url;
        EXPECT_EQ(response.policy.has_value(), c.page) << c.url;
        EXPECT_EQ(response.body, fixture_file(c.file)) << c.url;
    }
}

TEST(ServeAsset, IndexPolicyListsEveryScriptHashOnceInAscendingOrder) {
    AssetResponse response = serve_asset(test_assets::fixture(), configured_policy, "trellis://localhost/index.html");
    // The two hashes follow the configured script-src sources, each once and in ascending order,
    // while every other directive stays as configured.
    EXPECT_EQ(response.policy,
              "default-src 'self'; frame-src http://127.0.0.1:*; connect-src 'self' ipc: http://ipc.localhost "
              "http://127.0.0.1:*; script-src 'self' 'wasm-unsafe-eval' "
              "'sha256-ogmL2SsQv4uBbSS3VWsc6MSah50TBIkGXvEFHBfgQvY=' "
              "'sha256-p/eF8CgaqekKHs9AIi1Q/1pREp1vkqJ2Z9zU88UfCA0='; style-src 'self' 'unsafe-inline'; "
              "img-src 'self' data: blob: https:; media-src 'self' blob:; font-src 'self' data:");
}

TEST(ServeAsset, PageGetsItsInlineHashesAndFreshNonces) {
    AssetResponse response = serve_asset(test_assets::fixture(), trellis::parse_policy("script-src 'self'; style-src 'self'"),
                                         "trellis://localhost/nonce.html", counting_nonces());
    // The page's inline content adds its hashes and its markers add nonces. In script-src the
    // nonces come before the hashes, and the lone style gets nonce 3 after the two scripts have
    // taken 1 and 2.
    EXPECT_EQ(response.policy,
              "script-src 'self' 'nonce-1' 'nonce-2' 'sha256-ogmL2SsQv4uBbSS3VWsc6MSah50TBIkGXvEFHBfgQvY=' "
              "'sha256-p/eF8CgaqekKHs9AIi1Q/1pREp1vkqJ2Z9zU88UfCA0=' "
              "'sha256-tnJBpyVfmdc0yBzZRDNDVdcmQrLEWNv1fGGeJJzQM9E='; "
              "style-src 'self' 'nonce-3' 'sha256-pckGv9YvNcB5xy+Y4fbqhyo+ib850wyiuWeNbZvLi00='");
    EXPECT_THAT(response.body, ::testing::HasSubstr(R"(<script nonce="1">)"));
    EXPECT_THAT(response.body, ::testing::HasSubstr(R"(<style nonce="3">)"));
    // Every marker is expected to be replaced, so none remains in the body.
    EXPECT_THAT(response.body, ::testing::Not(::testing::HasSubstr("__TRELLIS_")));
}

// Failures come back as a 500 response in text/plain with no policy, not as a thrown error.
TEST(ServeAsset, FailsWith500WhenThereIsNoPageOrTheEntryIsCorrupt) {
    AssetResponse missing = serve_asset(AssetSet{}, configured_policy, "trellis://localhost/");
    EXPECT_EQ(missing.status, 500);
    EXPECT_EQ(missing.content_type, "text/plain");
    // The message names the key without its leading slash.
    EXPECT_EQ(missing.body, "asset not found: index.html");
    EXPECT_FALSE(missing.policy);

    // A one-slot set built by hand; as the expected message shows, the lookup of "/" lands on this
    // entry, whose bytes cannot be decoded, and the decoder's reason follows the colon.
    static constexpr std::uint8_t garbage[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    static constexpr Asset corrupt[] = {{"/index.html", garbage, 100}};
    static constexpr std::int64_t direct[] = {-1};
    AssetResponse broken = serve_asset(AssetSet{.slots = corrupt, .displacements = direct}, configured_policy, "/");
    EXPECT_EQ(broken.status, 500);
    EXPECT_THAT(broken.body, ::testing::StartsWith("corrupt asset /index.html: "));

    const Asset real = *test_assets::fixture().find("/favicon.svg");
    // The favicon's real compressed bytes, cut by one, so the data ends before the declared size
    // is reached and the entry is reported as truncated rather than corrupt.
    const Asset truncated[] = {{"/index.html", real.compressed.first(real.compressed.size() - 1), real.size}};
    AssetResponse cut = serve_asset(AssetSet{.slots = truncated, .displacements = direct}, configured_policy, "/");
    EXPECT_EQ(cut.status, 500);
    EXPECT_EQ(cut.body, "truncated asset /index.html");
}

}  // namespace
}  // namespace trellis::protocol
