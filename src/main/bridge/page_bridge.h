// The host's half of the page-to-host bridge, shared by every window backend. A backend injects
// page_bridge_script() into its page, hands each message the page posts to receive(), and gives the
// bridge two primitives: evaluating a script in the page and posting a task to the main thread. Results,
// errors, channel messages and host events all reach the page as evaluated scripts.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/command_router.h"

namespace maculon {

// What a window backend gives the bridge.
struct PagePrimitives {
  // Runs `script` in the window's page; called on the main thread only. Does nothing once the window
  // is gone.
  std::function<void(const std::string& script)> evaluate;
  // Runs `task` on the main thread soon; may be called from any thread.
  std::function<void(std::function<void()> task)> post_to_main_thread;
};

// The script a backend injects into its page before the page's own scripts run. It defines
// window.maculonHost: invoke(command, args) returns a promise of the command's result and rejects with
// its error text; new window.maculonHost.Channel(onmessage) passed among the arguments streams the
// command's messages back in order. `post_message` is a JavaScript expression for a function that
// hands one message text to the host, or is undefined where the host cannot be reached.
std::string page_bridge_script(std::string_view post_message);

class PageBridge {
 public:
  // `page_origin` is the origin the backend serves the page under ("scheme://host[:port]"); messages
  // from documents of any other origin are ignored.
  PageBridge(const CommandRouter& router, std::string window_label, std::string page_origin,
             PagePrimitives primitives);

  // One message the page posted (a call number, a line feed and the call's JSON text), from the
  // document at `sender_uri`. Called on the main thread; the answer arrives later through `evaluate`.
  void receive(std::string_view sender_uri, std::string_view message) const;

  // Tells the page of a host event: a CustomEvent named "maculon:" + `event` with `detail` is
  // dispatched on the page's window. Called on the main thread.
  void notify(std::string_view event, const Json& detail) const;

 private:
  const CommandRouter& router_;
  std::string window_label_;
  std::string page_origin_;
  std::shared_ptr<const PagePrimitives> primitives_;
};

// `value` as JavaScript source text: JSON, with any invalid UTF-8 replaced.
std::string as_script_literal(const Json& value);

}  // namespace maculon
