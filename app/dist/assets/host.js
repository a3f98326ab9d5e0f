// The page's road to the host: the shell's bridge object, present only inside the desktop host.

const bridge = () => window.__trellisBridge__;

export const inHost = () => bridge() !== undefined;

const notInHost = () => Promise.reject(new Error("not running in the desktop host"));

// Sends a command; the promise settles with the host's answer or its error message.
export function invoke(command, args = {}) {
  const internals = bridge();
  return internals ? internals.invoke(command, args) : notInHost();
}

// Calls `handler` with the payload of every `event` that the host emits.
export function listen(event, handler) {
  const internals = bridge();
  if (!internals) return notInHost();
  const callback = internals.registerCallback((message) => handler(message.payload));
  return internals.invoke("plugin:event|listen", { event, target: { kind: "Any" }, handler: callback });
}

export const messageOf = (error) => String(error?.message ?? error);
