// The page side of the bridge in WebView2, injected into the page before its own scripts run:
// window.maculonHost.invoke(command, args) posts the call with an id through chrome.webview and returns
// a promise that the host settles by id; new window.maculonHost.Channel(onmessage) passed among the
// arguments streams the command's messages back in order.
#pragma once

namespace maculon::windows {

inline constexpr const char* kBridgeScript = R"JS((() => {
  'use strict';
  const webview = window.chrome && window.chrome.webview;
  if (!webview || window.maculonHost) return;
  const channels = new Map();
  const pending = new Map();
  let nextChannelId = 1;
  let nextCallId = 1;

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

  function settle(id, ok, value) {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    for (const channel of call.channels) channels.delete(channel.id);
    if (ok) call.resolve(value);
    else call.reject(String(value));
  }

  function invoke(command, args = {}) {
    const id = nextCallId++;
    const used = Object.values(args ?? {}).filter((value) => value instanceof Channel);
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject, channels: used });
      webview.postMessage(JSON.stringify({ id, cmd: command, args }));
    });
  }

  Object.defineProperty(window, 'maculonHost', {
    value: Object.freeze({ invoke, Channel, deliver, settle }),
  });
})();)JS";

}  // namespace maculon::windows
