#include "ipc/bridge_script.hpp"

#include <nlohmann/json.hpp>

#include "trellis/acl.hpp"

namespace trellis::ipc {
namespace {

// Runs at document start in the top frame of the app's own pages, before any page script. The
// key stays in this closure; answers are JSON text, parsed here, never evaluated. WebKit pairs a
// reply with its post, and every answer comes as the message of the error the post is rejected
// with: a result's JSON text, or a rejection's after the mark. A post that is fulfilled had its
// reply released unanswered (WebKit settles it with `undefined`): its command gave no answer.
constexpr std::string_view script = R"js((function () {
  "use strict";
  const key = @KEY@;
  const handler = window.webkit.messageHandlers[@HANDLER@];
  const post = handler.postMessage.bind(handler);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const fetchCommand = @FETCH@;
  const rejectionMark = @MARK@;
  const callbacks = new Map();
  const pulls = new Map();

  function registerCallback(callback, once = false) {
    const ids = new Uint32Array(1);
    do crypto.getRandomValues(ids); while (ids[0] === 0 || callbacks.has(ids[0]));
    callbacks.set(ids[0], { callback, once });
    return ids[0];
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function run(id, value) {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    if (typeof entry.callback === "function") entry.callback(value);
  }

  // The envelope's "payload", or its "bytes" in Base64: WebKit would pass a posted typed array on
  // as a plain object.
  function bodyOf(args) {
    const bytes = args instanceof ArrayBuffer ? new Uint8Array(args) : args instanceof Uint8Array ? args : null;
    if (bytes === null) {
      const json = stringify(args);
      if (json === undefined) throw new TypeError("the arguments are neither JSON nor bytes");
      return ',"payload":' + json;
    }
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return ',"bytes":"' + btoa(text) + '"';
  }

  function answered(failure) {
    const text = failure.message;
    if (text.startsWith(rejectionMark)) throw parse(text.slice(rejectionMark.length));
    return parse(text);
  }

  function invoke(cmd, args = {}) {
    let request;
    try {
      request = key + '{"cmd":' + stringify(cmd) + bodyOf(args) + "}";
    } catch (e) {
      return Promise.reject(e);
    }
    const unanswered = () => {
      throw "Command " + cmd + " gave no answer";
    };
    return post(request).then(unanswered, answered);
  }

  function runCallback(id, payload) {
    run(id, parse(payload));
  }

  // One fetch at a time per channel: a notice that arrives meanwhile asks for one more.
  function pullChannel(id) {
    if (pulls.has(id)) {
      pulls.set(id, true);
      return;
    }
    pulls.set(id, false);
    const next = () => invoke(fetchCommand, { channel: id }).then((messages) => {
      for (const message of messages) {
        try {
          run(id, message);
        } catch (e) {
          console.error(e);
        }
      }
      if (pulls.get(id)) {
        pulls.set(id, false);
        next();
      } else {
        pulls.delete(id);
      }
    }, () => pulls.delete(id));
    next();
  }

  const internals = { invoke, registerCallback, unregisterCallback };
  Object.defineProperties(internals, {
    runCallback: { value: runCallback },
    pullChannel: { value: pullChannel },
  });
  window.__trellisBridge__ = internals;
})();
)js";

void replace(std::string& text, std::string_view placeholder, const std::string& value) {
    text.replace(text.find(placeholder), placeholder.size(), value);
}

}  // namespace

std::string bridge_script(const InvokeKey& key) {
    std::string text(script);
    replace(text, "@KEY@", nlohmann::json(key.text()).dump());
    replace(text, "@HANDLER@", nlohmann::json(message_handler).dump());
    replace(text, "@FETCH@", nlohmann::json(acl::channel_fetch_command).dump());
    replace(text, "@MARK@", nlohmann::json(std::string(1, rejection_mark)).dump());
    return text;
}

// A push runs in whatever document the view holds when the web process gets to it, which may be
// newer than the one it was meant for. Only a document of the app's origin may see it, judged by
// `location`, which no page can replace or shadow; another document of the app knows none of the
// random callback ids of the one that left.
std::string_view push_body(PagePush::Kind kind) {
    static const std::string guard = "if (location.origin !== " + nlohmann::json(app_origin).dump() + ") return;\n";
    static const std::string run_callback = guard + "window.__trellisBridge__.runCallback(id, payload);";
    static const std::string pull_channel = guard + "window.__trellisBridge__.pullChannel(id);";
    switch (kind) {
        case PagePush::Kind::RunCallback: return run_callback;
        case PagePush::Kind::PullChannel: return pull_channel;
    }
    return {};
}

}  // namespace trellis::ipc
