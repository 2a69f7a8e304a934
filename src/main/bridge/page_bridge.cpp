/*
 * Implements both ends of the bridge's wire format. The injected page script numbers each call and
 * posts "id\n{cmd,args}". receive parses that text, dispatches it through the router, and answers
 * by evaluating settle or deliver scripts on the main thread.
 */
#include "bridge/page_bridge.h"

#include <charconv>

#include "web_origin.h"

namespace maculon {
namespace {

// The page side of the bridge; "POST_MESSAGE" stands for the backend's way of posting a message.
constexpr std::string_view kPageScript = R"JS((() => {
  'use strict';
  const post = POST_MESSAGE;
  if (typeof post !== 'function' || window.maculonHost) return;
  const channels = new Map();
  const calls = new Map();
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
    const call = calls.get(id);
    if (!call) return;
    calls.delete(id);
    (ok ? call.resolve : call.reject)(value);
  }

  async function invoke(command, args = {}) {
    const used = Object.values(args ?? {}).filter((value) => value instanceof Channel);
    const id = nextCallId++;
    try {
      const text = JSON.stringify({ cmd: command, args });
      return await new Promise((resolve, reject) => {
        calls.set(id, { resolve, reject });
        post(id + '\n' + text);
      });
    } catch (error) {
      throw error instanceof SyntaxError ? error : String(error && error.message !== undefined ? error.message : error);
    } finally {
      calls.delete(id);
      for (const channel of used) channels.delete(channel.id);
    }
  }

  Object.defineProperty(window, 'maculonHost', {
    value: Object.freeze({ invoke, Channel, deliver, settle }),
  });
})();)JS";

}  // namespace

// The script installs itself once: it does nothing when the post function is missing or
// maculonHost already exists. A Channel serialises to {"__channel": id}, the marker
// CommandContext::channel reads. deliver buffers messages by index and passes them on in order,
// logging handler errors so later messages still arrive. When a call settles, its top-level
// Channel arguments are unregistered, so channel messages arriving after the result are dropped.
std::string page_bridge_script(std::string_view post_message) {
  std::string script(kPageScript);
  constexpr std::string_view kPlaceholder = "POST_MESSAGE";
  // The placeholder occurs once in the script, so only that one spot is replaced.
  script.replace(script.find(kPlaceholder), kPlaceholder.size(), post_message);
  return script;
}

std::string as_script_literal(const Json& value) {
  // The output is compact and keeps non-ASCII characters as they are. A string becomes a quoted
  // literal, so an error text reaches the page as a JavaScript string.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

PageBridge::PageBridge(const CommandRouter& router, std::string window_label, std::string page_origin,
                       PagePrimitives primitives)
    : router_(router),
      window_label_(std::move(window_label)),
      page_origin_(std::move(page_origin)),
      primitives_(std::make_shared<const PagePrimitives>(std::move(primitives))) {}

void PageBridge::receive(std::string_view sender_uri, std::string_view message) const {
  // Messages from documents of another origin get no answer at all, not even a refusal.
  if (origin_of(sender_uri) != page_origin_) return;
  const size_t line_end = message.find('\n');
  if (line_end == std::string_view::npos) return;  // without a call number there is nobody to answer
  uint64_t call = 0;
  // The call number must fill the whole first line: "12\n{...}" gives call 12, while " 12" or
  // "12a" drops the message.
  const auto [end, error] = std::from_chars(message.data(), message.data() + line_end, call);
  if (error != std::errc() || end != message.data() + line_end) return;

  // Answers may come from any thread; they reach the page through the main thread.
  auto reply = [primitives = primitives_, call](const CommandOutcome& outcome) {
    // For call 7 with result {"a":1}, this builds window.maculonHost.settle(7,true,{"a":1}). The
    // script is built on the replying thread but evaluated only on the main thread, and the
    // captured shared pointer keeps the primitives alive until then.
    const std::string script = "window.maculonHost.settle(" + std::to_string(call) + "," +
                               (outcome.ok ? "true," + as_script_literal(outcome.result)
                                           : "false," + as_script_literal(outcome.error)) +
                               ")";
    primitives->post_to_main_thread([primitives, script] { primitives->evaluate(script); });
  };
  auto send = [primitives = primitives_](uint64_t channel, uint64_t index, const Json& payload) {
    const std::string script = "window.maculonHost.deliver(" + std::to_string(channel) + "," +
                               std::to_string(index) + "," + as_script_literal(payload) + ")";
    primitives->post_to_main_thread([primitives, script] { primitives->evaluate(script); });
  };
  // Only the text after the line feed goes to the router. A refused message is answered at once on
  // this thread; otherwise the answer comes from the runner's task.
  router_.dispatch(window_label_, message.substr(line_end + 1), reply, send);
}

void PageBridge::notify(std::string_view event, const Json& detail) const {
  // Evaluates directly rather than through post_to_main_thread, so the caller must already be on
  // the main thread.
  primitives_->evaluate("window.dispatchEvent(new CustomEvent(" + as_script_literal("maculon:" + std::string(event)) +
                        ",{detail:" + as_script_literal(detail) + "}))");
}

}  // namespace maculon
