// Writes <folder>/large.js: about 1.8 MB of script-like text, the same on every run, that
// compresses about as well as a real bundle does.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: assets-make-large <folder>\n", stderr);
        return 1;
    }
    static const char* const words[] = {
        "const ", "let ", "function ", "return ", "if (", ") {\n", "}\n", "await ", "async ", "export ",
        "import ", "this.", "props.", "state.", "=> ", " === ", " !== ", "null", "undefined", "new ",
        "Promise", ".then(", ".map(", ".filter(", "document.", "window.", "JSON.stringify(", ", ", "; ", ".length",
    };
    // A fixed seed makes the file the same on every run, and the xorshift steps never reach zero
    // from a nonzero seed.
    std::uint64_t seed = 0x2545F4914F6CDD1Dull;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    std::string text;
    const std::size_t target = 1'800'000;
    // The loop stops only once the size reaches the target, so it can overshoot by one piece; the
    // 64 spare bytes cover the longest piece.
    text.reserve(target + 64);
    while (text.size() < target) {
        std::uint64_t r = next();
        // The low two bits pick the kind of piece, with keywords taking half. Higher bits pick its
        // content: (r >> 8) % 4096 = 37 and (r >> 20) % 26 = 2 give "v37_c".
        switch (r % 4) {
            case 0:
            case 1: text += words[(r >> 8) % (sizeof words / sizeof *words)]; break;
            case 2: text += "v" + std::to_string((r >> 8) % 4096) + "_" + static_cast<char>('a' + (r >> 20) % 26); break;
            default: text += std::to_string((r >> 8) % 100000); break;
        }
    }
    std::ofstream out(std::string(argv[1]) + "/large.js", std::ios::binary | std::ios::trunc);
    out << text;
    // Reports failure with 1 if the write or flush did not succeed.
    return out.flush() ? 0 : 1;
}
