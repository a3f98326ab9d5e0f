/*
 * Builds a desktop entry's text, edits the text of mimeapps.list, and writes both files.
 * register_schemes writes the entry first, then reads the list (a missing file counts as empty),
 * applies with_default_handler once per scheme, writes the list back and finally runs
 * update-desktop-database. Each write goes to a ".new" file beside its target and is renamed over
 * it. A failure stops the sequence, so a failed entry write leaves the list untouched.
 */
#include "trellis/plugins/deep_link/registration.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

// The process environment, passed as is to the spawned tool.
extern char** environ;

namespace trellis::plugins::deep_link {
namespace {

// A value of a desktop entry's key: backslashes and control characters escaped.
std::string escape_value(std::string_view value) {
    std::string out;
    // Each character is handled alone, so a backslash already in the value is doubled rather than
    // read as the start of an escape.
    for (char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

// A trailing carriage return is stripped too, so lines of a file with CRLF endings still compare
// equal to a header text.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// A final line feed adds no empty line: "a\nb\n" and "a\nb" both give two lines, "a\n\n" gives "a"
// and "", and empty text gives none.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return lines;
}

// Any line starting with '[' after trimming counts, whatever follows it.
bool is_group_header(std::string_view line) { return trim(line).starts_with('['); }

Result<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code error;
        // A missing file reads as empty text, so a first registration starts a new list; an
        // existing file that cannot be opened is an error.
        if (!std::filesystem::exists(path, error)) return std::string();
        return Error{"cannot read " + path.string()};
    }
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes beside the file and renames over it, so a reader sees the old or the new text whole.
Result<void> replace_file(const std::filesystem::path& path, std::string_view text) {
    std::error_code error;
    // Makes missing parent folders; an existing folder is not an error.
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return Error{"cannot create " + path.parent_path().string() + ": " + error.message()};
    // The temporary file lies in the target's own folder, so the rename stays within one file
    // system.
    std::filesystem::path temporary = path;
    temporary += ".new";
    {
        // The stream closes at the end of this block, before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out.flush()) return Error{"cannot write " + temporary.string()};
    }
    // The rename swaps in the new text in one step, replacing any existing target.
    std::filesystem::rename(temporary, path, error);
    if (error) return Error{"cannot replace " + path.string() + ": " + error.message()};
    return {};
}

// Runs the desktop database's tool on the folder when it is installed; its outcome does not matter.
void refresh_desktop_database(const std::filesystem::path& applications) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The tool's output and errors are discarded.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string tool = "update-desktop-database", folder = applications.string();
    char* argv[] = {tool.data(), folder.data(), nullptr};
    pid_t pid;
    // posix_spawnp searches PATH; when the tool is not installed the spawn fails and nothing is
    // waited for.
    if (posix_spawnp(&pid, tool.c_str(), &actions, nullptr, argv, environ) == 0) {
        int status;
        // Waiting reaps the child; a wait interrupted by a signal is retried.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }
    posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

std::string scheme_media_type(std::string_view scheme) { return "x-scheme-handler/" + std::string(scheme); }

// "/opt/My App/app" holds a space and becomes "\"/opt/My App/app\"", while "/usr/bin/app" stays
// bare; an empty argument is quoted as "" so it still counts as an argument.
std::string exec_argument(std::string_view argument) {
    constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    bool quote = argument.empty() || argument.find_first_of(reserved) != std::string_view::npos;
    std::string out = quote ? "\"" : "";
    for (char c : argument) {
        // A percent sign is doubled whether or not the argument is quoted.
        if (c == '%') {
            out += "%%";
            continue;
        }
        // Inside quotes only these four characters take a backslash.
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        out += c;
    }
    if (quote) out += '"';
    return out;
}

// The Exec line ends with the %u field code, which the desktop fills with the link. The Exec text
// is escaped twice: a quoted path containing "$" gets "\$" from exec_argument, which escape_value
// writes as "\\$".
std::string desktop_entry_text(const DesktopEntry& entry) {
    std::string types;
    // Each type ends with ';', so schemes "a" and "b" give
    // "x-scheme-handler/a;x-scheme-handler/b;".
    for (const auto& scheme : entry.schemes) types += scheme_media_type(scheme) + ";";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + escape_value(entry.name) + "\n"
           "Exec=" + escape_value(exec_argument(entry.program.string())) + " %u\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "MimeType=" + escape_value(types) + "\n";
}

std::string with_default_handler(std::string_view list, std::string_view media_type, std::string_view desktop_id) {
    const std::string entry = std::string(media_type) + "=" + std::string(desktop_id);
    std::vector<std::string_view> lines = lines_of(list);
    auto group = std::find_if(lines.begin(), lines.end(),
                              [](std::string_view line) { return trim(line) == "[Default Applications]"; });
    if (group == lines.end()) {
        // Without the group, a blank line separates it from preceding text; an empty list becomes
        // just the header and the entry.
        if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
        lines.emplace_back("[Default Applications]");
        lines.emplace_back(entry);
    } else {
        // The group runs up to the next header line or the end of the text.
        auto end = std::find_if(group + 1, lines.end(), is_group_header);
        auto names_type = [&](std::string_view line) {
            std::size_t equals = line.find('=');
            // A line names the type when the text before its first '=' trims to the type exactly.
            return equals != std::string_view::npos && trim(line.substr(0, equals)) == media_type;
        };
        auto first = std::find_if(group + 1, end, names_type);
        if (first != end) {
            *first = entry;
            lines.erase(std::remove_if(first + 1, end, names_type), end);
        } else {
            while (end != group + 1 && trim(*(end - 1)).empty()) --end;
            lines.insert(end, entry);
        }
    }
    std::string text;
    // Every line gets a line feed, so the result always ends with one.
    for (std::string_view line : lines) (text += line) += '\n';
    return text;
}

Result<void> register_schemes(const Registration& registration) {
    if (auto written = replace_file(registration.applications / registration.desktop_id,
                                    desktop_entry_text(registration.entry));
        !written)
        return written;
    auto list = read_file(registration.mimeapps_list);
    if (!list) return list.error();
    std::string text = *list;
    for (const auto& scheme : registration.entry.schemes)
        text = with_default_handler(text, scheme_media_type(scheme), registration.desktop_id);
    if (auto written = replace_file(registration.mimeapps_list, text); !written) return written;
    // Runs only after both files were written.
    refresh_desktop_database(registration.applications);
    return {};
}

}  // namespace trellis::plugins::deep_link
