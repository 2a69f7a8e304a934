// The page side of the bridge, injected into the page before its own scripts run:
// window.maculonHost.invoke(command, args) returns a promise of the command's result and rejects with
// its error text; new window.maculonHost.Channel(onmessage) passed among the arguments streams the
// command's messages back in order.
#pragma once

namespace maculon::gtk {

inline constexpr const char* kBridgeHandlerName = "maculon";

inline constexpr const char* kBridgeScript = R"JS((() => {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.maculon;
  if (!handler || window.maculonHost) return;
  const channels = new Map();
  let nextChannelId = 1;

  class Channel {
    constructor(onmessage) {
      this.id = nextChannelId++;
      this.onmessage = typeof onmessage === 'function' ? onmessage : () => {};
      this.nextIndex = 0;
      this.early = new Map();
      channels.set(this.id, this);
    }
    toJSON() {
      return { __channel: this.id };
    }
  }

  function deliver(id, index, message) {
    const channel = channels.get(id);
    if (!channel) return;
    channel.early.set(index, message);
    while (channel.early.has(channel.nextIndex)) {
      const next = channel.early.get(channel.nextIndex);
      channel.early.delete(channel.nextIndex++);
      try {
        channel.onmessage(next);
      } catch (error) {
        console.error(error);
      }
    }
  }

  async function invoke(command, args = {}) {
    const used = Object.values(args ?? {}).filter((value) => value instanceof Channel);
    try {
      return JSON.parse(await handler.postMessage(JSON.stringify({ cmd: command, args })));
    } catch (error) {
      throw error instanceof SyntaxError ? error : String(error && error.message !== undefined ? error.message : error);
    } finally {
      for (const channel of used) channels.delete(channel.id);
    }
  }

  Object.defineProperty(window, 'maculonHost', {
    value: Object.freeze({ invoke, Channel, deliver }),
  });
})();)JS";

}  // namespace maculon::gtk
