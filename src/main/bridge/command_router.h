// The page-to-host bridge: the page calls a host command by name with one JSON object of arguments and
// receives, asynchronously, the command's JSON result or an error text. A command may stream messages
// back through channels passed among its arguments. Each window may call only the commands granted to it.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace maculon {

using Json = nlohmann::json;

// A failure a command reports to the page as its error text.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Delivers one message of a channel to the page; messages carry their index so that the page can
// deliver them in order.
using ChannelSender = std::function<void(uint64_t channel_id, uint64_t index, const Json& message)>;

// The page side of a channel named in a command's arguments.
class Channel {
 public:
  Channel(uint64_t id, ChannelSender sender) : id_(id), sender_(std::move(sender)) {}
  void send(const Json& message) { sender_(id_, next_index_++, message); }

 private:
  uint64_t id_;
  uint64_t next_index_ = 0;
  ChannelSender sender_;
};

// What a command runs with: its arguments and a way to open the channels they name.
class CommandContext {
 public:
  CommandContext(const Json& args, ChannelSender sender) : args_(args), sender_(std::move(sender)) {}
  const Json& args() const { return args_; }
  // The channel passed as argument `name`; a CommandError when there is none.
  Channel channel(std::string_view name) const;

 private:
  const Json& args_;
  ChannelSender sender_;
};

// The outcome delivered to the page: a result, or an error text.
struct CommandOutcome {
  bool ok;
  Json result;        // when ok
  std::string error;  // otherwise
};

class CommandRouter {
 public:
  using Handler = std::function<Json(const CommandContext&)>;  // throws CommandError on failure
  using Reply = std::function<void(const CommandOutcome&)>;
  // Runs a task off the calling thread.
  using Runner = std::function<void(std::function<void()>)>;

  explicit CommandRouter(Runner runner) : runner_(std::move(runner)) {}

  void add(std::string command, Handler handler);
  void grant(std::string window_label, std::set<std::string> commands);
  // The names of the commands added so far.
  std::set<std::string> command_names() const;

  // Checks one bridge message ({"cmd": name, "args": object}) from a window and runs its command
  // through the runner; `reply` is called exactly once. A malformed message, an unknown or ungranted
  // command, or a window that is not known is refused at once and nothing runs.
  void dispatch(std::string_view window_label, std::string_view message, const Reply& reply,
                const ChannelSender& channels) const;

 private:
  Runner runner_;
  std::map<std::string, Handler, std::less<>> handlers_;
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> grants_;
};

// The page-side marker of a channel argument: {"__channel": <id>}.
inline constexpr const char* kChannelKey = "__channel";

}  // namespace maculon
