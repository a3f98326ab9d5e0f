/*
 * Turns the "options" argument of an "open" request into chooser options, and the chooser's result
 * into the page's answer. A Members reader fetches each member, treats absent and null alike as
 * unset, and reports a member of the wrong type by its path, such as "filters[1].extensions[0]".
 * open_options reads all members, then requires any defaultPath to start with '/'.
 */
#include "trellis/plugins/dialog/open_options.hpp"

#include <string_view>

namespace trellis::plugins::dialog {
namespace {

// Reads the members of "options", naming the one that is wrong.
class Members {
public:
    // Keeps references only, so the reader must not outlive the arguments and options it was
    // given.
    Members(const Arguments& arguments, const nlohmann::json& options) : arguments_(arguments), options_(options) {}

    // The member, or null when absent (a null member counts as absent).
    const nlohmann::json& get(std::string_view key) const {
        // A function-local static, so the reference returned for an absent member stays valid
        // after return.
        static const nlohmann::json absent;
        auto it = options_.find(key);
        return it == options_.end() ? absent : *it;
    }

    // Gives, for example, "`multiple` must be a boolean, got string".
    Error wrong(std::string_view member, std::string_view expected, const nlohmann::json& value) const {
        return arguments_.invalid("options", "`" + std::string(member) + "` must be " + std::string(expected) +
                                                 ", got " + value.type_name());
    }

    // Absent or null leaves `out` untouched, so the caller's default stands.
    Result<void> flag(std::string_view key, bool& out) const {
        const auto& value = get(key);
        if (value.is_null()) return {};
        if (!value.is_boolean()) return wrong(key, "a boolean", value);
        out = value.get<bool>();
        return {};
    }

    Result<void> text(std::string_view key, std::string& out) const {
        const auto& value = get(key);
        if (value.is_null()) return {};
        if (!value.is_string()) return wrong(key, "a text", value);
        out = value.get<std::string>();
        return {};
    }

    // Each filter needs a text name and a list of extensions; an empty list of extensions is
    // accepted.
    Result<void> filters(std::vector<FileFilter>& out) const {
        const auto& value = get("filters");
        if (value.is_null()) return {};
        if (!value.is_array()) return wrong("filters", "a list", value);
        for (std::size_t i = 0; i < value.size(); ++i) {
            const auto& filter = value[i];
            const auto at = "filters[" + std::to_string(i) + "]";
            if (!filter.is_object()) return wrong(at, "an object", filter);
            FileFilter parsed;
            auto name = filter.find("name");
            if (name == filter.end() || !name->is_string())
                return wrong(at + ".name", "a text", name == filter.end() ? nlohmann::json() : *name);
            parsed.name = name->get<std::string>();
            auto extensions = filter.find("extensions");
            if (extensions == filter.end() || !extensions->is_array())
                return wrong(at + ".extensions", "a list", extensions == filter.end() ? nlohmann::json() : *extensions);
            for (std::size_t j = 0; j < extensions->size(); ++j) {
                const auto& extension = (*extensions)[j];
                if (!extension.is_string())
                    return wrong(at + ".extensions[" + std::to_string(j) + "]", "a text", extension);
                parsed.extensions.push_back(extension.get<std::string>());
            }
            out.push_back(std::move(parsed));
        }
        return {};
    }

private:
    const Arguments& arguments_;
    const nlohmann::json& options_;
};

}  // namespace

Result<FileChooserOptions> open_options(const InvokeRequest& request) {
    const Arguments arguments(request);
    auto options = arguments.optional("options");
    if (!options) return options.error();
    FileChooserOptions chooser;
    // Absent or null options give the default chooser.
    if (options->is_null()) return chooser;
    if (!options->is_object()) return arguments.invalid("options", std::string("expected an object, got ") + options->type_name());

    const Members members(arguments, *options);
    bool multiple = false;
    bool directory = false;
    // Every read runs while the list is built, before any result is checked; the first failure in
    // list order is the one returned.
    for (auto read : {members.text("title", chooser.title), members.flag("multiple", multiple),
                      members.flag("directory", directory), members.text("defaultPath", chooser.default_path),
                      members.filters(chooser.filters)})
        if (!read) return read.error();
    // Only a leading '/' is checked: "~/docs" is rejected and an empty path passes.
    if (!chooser.default_path.empty() && chooser.default_path.front() != '/')
        return arguments.invalid("options", "`defaultPath` must be an absolute path, got \"" + chooser.default_path + "\"");
    chooser.count = multiple ? FileChooserOptions::Count::Many : FileChooserOptions::Count::One;
    chooser.pick = directory ? FileChooserOptions::Pick::Folder : FileChooserOptions::Pick::File;
    return chooser;
}

nlohmann::json open_answer(const FileChooserOptions& options, const FileChoice& choice) {
    // A cancelled or empty choice answers null.
    if (!choice || choice->empty()) return nullptr;
    if (options.count == FileChooserOptions::Count::Many) return *choice;
    // Without "multiple" only the first path is answered, even when the chooser returned more.
    return choice->front();
}

}  // namespace trellis::plugins::dialog
