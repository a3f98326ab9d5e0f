/*
 * Exposes the updater as a plug-in with the commands check, download, install and
 * download_and_install. setup reads the endpoint and key from the app's configuration, and the
 * current version from its package. check runs on a task and stores any newer release as a
 * PendingUpdate resource, whose rid the other commands take. download verifies the fetched file
 * against that release's signature, then either stores it as a DownloadedInstaller resource or
 * hands it over at once; install takes such a resource once. hand_over checks the file again and
 * makes it executable on the worker, then starts it from the main thread and ends the process.
 */
#include "trellis/plugins/updater.hpp"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>

#include "trellis/app.hpp"
#include "trellis/channel.hpp"
#include "trellis/log.hpp"
#include "trellis/plugins/single_instance.hpp"
#include "trellis/plugins/updater/permissions.hpp"
#include "trellis/plugins/updater/update.hpp"
#include "trellis/tasks.hpp"

namespace trellis::plugins::updater {
namespace {

// A release that check found, for the commands that follow it.
struct PendingUpdate final : Resource {
    // The release is const, so tasks that share this resource through their pointers only read it.
    explicit PendingUpdate(Release found) : release(std::move(found)) {}
    const Release release;
};

// A downloaded, verified installer waiting for install; it is handed over once.
class DownloadedInstaller final : public Resource {
public:
    explicit DownloadedInstaller(DownloadedFile file) : file_(std::move(file)) {}
    // The swap happens under the mutex, so when two install calls name the same rid, only one gets
    // the file; the other gets nullopt and is rejected.
    std::optional<DownloadedFile> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(file_, std::nullopt);
    }

private:
    std::mutex mutex_;
    std::optional<DownloadedFile> file_;
};

// The responder moves into a task; std::function needs a copyable callable.
using SharedResponder = std::shared_ptr<Responder>;

// After this, the request's own responder is moved-from, so any error found before the task starts
// must be rejected through command.request.responder before this call, as download and install do.
SharedResponder take_responder(PluginCommand& command) {
    return std::make_shared<Responder>(std::move(command.request.responder));
}

// When no task can be spawned, the work is dropped and the request is rejected here, so the
// request still gets an answer.
void run_task(const SharedResponder& responder, std::function<void()> work) {
    if (auto spawned = spawn_task(std::move(work)); !spawned)
        responder->reject("the updater could not start its work: " + spawned.error().message);
}

// Each callback holds its own copy of the channel and sends one event, e.g. a 4096-byte piece
// sends {"event":"Progress","data":{"chunkLength":4096}}, and an unknown length sends
// contentLength null.
DownloadEvents channel_events(const Channel& channel) {
    return {
        .started = [channel](std::optional<std::uint64_t> length) {
            channel.send({{"event", "Started"}, {"data", {{"contentLength", length ? nlohmann::json(*length) : nullptr}}}});
        },
        .progress = [channel](std::size_t piece) {
            channel.send({{"event", "Progress"}, {"data", {{"chunkLength", piece}}}});
        },
        .finished = [channel] { channel.send({{"event", "Finished"}}); },
    };
}

// The installer has started: the process ends here with 0, without the run events of a normal
// exit; what it started (the installer, the agent) goes on by itself. The installer's folder is
// released by then; every other download of the run goes.
[[noreturn]] void end_for_installer() {
    remove_private_folders();
    // std::_Exit runs no destructors or atexit handlers, so the log and every stdio buffer are
    // flushed by hand first.
    log::flush();
    std::fflush(nullptr);
    std::_Exit(0);
}

class Component final : public Plugin {
public:
    // The entries capture this, so the table is only valid while the component lives; download and
    // download_and_install share one method and differ only in the Road they pass.
    Component() {
        commands_ = {
            {"check", [this](App& app, PluginCommand& command) { check(app, command); }},
            {"download", [this](App& app, PluginCommand& command) { download(app, command, Road::DownloadOnly); }},
            {"install", [this](App& app, PluginCommand& command) { install(app, command); }},
            {"download_and_install",
             [this](App& app, PluginCommand& command) { download(app, command, Road::DownloadAndInstall); }},
        };
    }

    std::string_view name() const override { return "updater"; }
    acl::CatalogueMaker permissions() const override { return updater::permissions; }
    std::span<const Command> commands() const override { return commands_; }

    // The host ends (a closed window, SIGTERM, a restart): the downloads of the run go with it,
    // held ones and those under way.
    void on_event(App&, const RunEvent& event) override {
        if (std::holds_alternative<run_event::Exit>(event)) remove_private_folders();
    }

    // The settings come from the app's configuration; without a usable key there is no updater.
    Result<void> setup(App& app) override {
        // A missing "updater" entry becomes a null JSON value, which read_settings refuses, so
        // setup returns that error.
        auto config = app.manifest().config.plugins.find("updater");
        auto settings = read_settings(config == app.manifest().config.plugins.end() ? nlohmann::json() : config->second);
        if (!settings) return settings.error();
        // Each task copies this pointer, so a later setup that replaces settings_ leaves tasks
        // already under way on the settings they started with.
        settings_ = std::make_shared<const Settings>(std::move(*settings));
        current_ = app.manifest().package.version;
        return {};
    }

private:
    enum class Road { DownloadOnly, DownloadAndInstall };

    void check(App& app, PluginCommand& command) {
        auto responder = take_responder(command);
        // app is captured by reference, so it must outlive the task; a failed check rejects, and
        // no newer release resolves with null.
        run_task(responder, [&app, responder, settings = settings_, current = current_] {
            auto found = updater::check(*settings, current);
            if (!found) return responder->reject(found.error().message);
            if (!*found) return responder->resolve(nullptr);
            const Release& release = **found;
            nlohmann::json answer = {
                {"currentVersion", to_string(current)}, {"version", release.version}, {"date", release.pub_date},
                {"body", release.notes},              {"rawJson", release.raw},
            };
            // The answer is built from a reference into found, so it must be complete before
            // found's release is moved into the resource; the rid returned is the one download's
            // "rid" and install's "updateRid" name.
            answer["rid"] = app.resources().add(std::make_shared<PendingUpdate>(std::move(**found)));
            responder->resolve(answer);
        });
    }

    void download(App& app, PluginCommand& command, Road road) {
        // The channel and the pending update are checked before the responder is taken, so their
        // errors still go through the request's own responder.
        auto channel = Channel::from_argument(command.request, "onEvent");
        if (!channel) return command.request.responder.reject(channel.error().message);
        auto update = pending_update(app, command, "rid");
        if (!update) return command.request.responder.reject(update.error().message);
        auto responder = take_responder(command);
        // update is a shared pointer copy, so the PendingUpdate stays alive for the download even
        // if its rid is closed meanwhile.
        run_task(responder, [&app, responder, road, settings = settings_, update = *update, channel = *channel] {
            auto file = download_verified(*settings, update->release, channel_events(channel));
            if (!file) return responder->reject(file.error().message);
            if (road == Road::DownloadOnly)
                return responder->resolve(app.resources().add(std::make_shared<DownloadedInstaller>(std::move(*file))));
            hand_over(app, responder, *settings, update->release, std::move(*file));
        });
    }

    void install(App& app, PluginCommand& command) {
        auto update = pending_update(app, command, "updateRid");
        if (!update) return command.request.responder.reject(update.error().message);
        // The bound is ResourceId's maximum, so the cast below cannot wrap.
        auto rid = Arguments(command.request).number("bytesRid", std::numeric_limits<ResourceId>::max());
        if (!rid) return command.request.responder.reject(rid.error().message);
        auto installer = app.resources().get<DownloadedInstaller>(static_cast<ResourceId>(*rid));
        // A rid that names no installer and one whose file was already taken end in the same
        // rejection.
        auto file = installer ? installer->take() : std::nullopt;
        if (!file) return command.request.responder.reject("no downloaded update has the rid " + std::to_string(*rid));
        // The resource is closed once its file is out, so its rid cannot be reused.
        app.resources().close(static_cast<ResourceId>(*rid));
        auto responder = take_responder(command);
        // The move-only file goes through a shared pointer so the task's callable stays copyable,
        // like the responder.
        auto shared_file = std::make_shared<DownloadedFile>(std::move(*file));
        run_task(responder, [&app, responder, settings = settings_, update = *update, shared_file] {
            hand_over(app, responder, *settings, update->release, std::move(*shared_file));
        });
    }

    // Reads the rid under key, bounded to ResourceId's range, and fails when no PendingUpdate has
    // it.
    static Result<std::shared_ptr<PendingUpdate>> pending_update(App& app, PluginCommand& command, std::string_view key) {
        auto rid = Arguments(command.request).number(key, std::numeric_limits<ResourceId>::max());
        if (!rid) return rid.error();
        auto update = app.resources().get<PendingUpdate>(static_cast<ResourceId>(*rid));
        if (!update) return Error{"no pending update has the rid " + std::to_string(*rid)};
        return update;
    }

    // Checks the installer on the worker, then starts it from the main thread once this host has
    // given up its single-instance name, so that a host the installer starts is the running one.
    static void hand_over(App& app, const SharedResponder& responder, const Settings& settings, const Release& release,
                          DownloadedFile file) {
        // The signature is checked again on the file as it is now, which covers the time a
        // DownloadOnly file spent waiting for install, before it is made executable.
        if (auto prepared = prepare_installer(settings, release, file); !prepared)
            return responder->reject(prepared.error().message);
        auto installer = std::make_shared<DownloadedFile>(std::move(file));
        // Runs on the main thread; the file goes through a shared pointer so the posted callable
        // can be copied.
        app.post([&app, responder, installer] {
            single_instance::release(app);
            if (auto started = start_installer(std::move(*installer)); !started)
                return responder->reject(started.error().message);
            // On success the responder is never resolved, since the process ends here.
            end_for_installer();
        });
    }

    Commands commands_;
    // Null until setup succeeds; the command tasks dereference it.
    std::shared_ptr<const Settings> settings_;
    SemVer current_;
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<Component>(); }

}  // namespace trellis::plugins::updater
