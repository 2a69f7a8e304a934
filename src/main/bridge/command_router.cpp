/*
 * Maps command names to handlers and window labels to granted command sets. dispatch checks a
 * parsed bridge message against both before handing the handler to the runner. Refusals and thrown
 * errors go back through the same reply callback as results.
 */
#include "bridge/command_router.h"

namespace maculon {

Channel CommandContext::channel(std::string_view name) const {
  const auto argument = args_.find(name);
  if (argument == args_.end() || !argument->is_object()) {
    throw CommandError("missing channel argument " + std::string(name));
  }
  const auto id = argument->find(kChannelKey);
  if (id == argument->end() || !id->is_number_unsigned()) {
    throw CommandError("argument " + std::string(name) + " is not a channel");
  }
  // Each call makes a fresh Channel that numbers its messages from 0, so opening the same argument
  // twice gives two channels with clashing indices.
  return Channel(id->get<uint64_t>(), sender_);
}

// Adding a name again replaces its earlier handler; grant likewise replaces a window's whole set.
void CommandRouter::add(std::string command, Handler handler) { handlers_[std::move(command)] = std::move(handler); }

std::set<std::string> CommandRouter::command_names() const {
  std::set<std::string> names;
  for (const auto& [name, handler] : handlers_) names.insert(name);
  return names;
}

void CommandRouter::grant(std::string window_label, std::set<std::string> commands) {
  grants_[std::move(window_label)] = {commands.begin(), commands.end()};
}

void CommandRouter::dispatch(std::string_view window_label, std::string_view message, const Reply& reply,
                             const ChannelSender& channels) const {
  auto refuse = [&](const std::string& why) { reply(CommandOutcome{false, nullptr, why}); };

  Json call = Json::parse(message, nullptr, /*allow_exceptions=*/false);
  if (call.is_discarded() || !call.is_object()) return refuse("malformed bridge message");
  const auto name = call.find("cmd");
  if (name == call.end() || !name->is_string()) return refuse("bridge message names no command");
  const std::string command = name->get<std::string>();
  Json args = call.value("args", Json::object());
  if (!args.is_object()) return refuse("arguments of " + command + " are not an object");

  // The grant is checked before the handler lookup, so an ungranted name is refused as not allowed
  // even when no such command exists.
  const auto granted = grants_.find(window_label);
  if (granted == grants_.end() || !granted->second.contains(command)) {
    return refuse(command + " not allowed for window " + std::string(window_label));
  }
  const auto handler = handlers_.find(command);
  if (handler == handlers_.end()) return refuse(command + " is not available");

  // The handler, arguments and reply are copied into the task because dispatch returns before the
  // task runs. CommandContext only refers to the captured args, which live as long as the task.
  runner_([handler = handler->second, args = std::move(args), reply, channels] {
    try {
      reply(CommandOutcome{true, handler(CommandContext(args, channels)), {}});
    } catch (const CommandError& error) {
      reply(CommandOutcome{false, nullptr, error.what()});
    } catch (const std::exception& error) {
      reply(CommandOutcome{false, nullptr, error.what()});
    }
  });
}

}  // namespace maculon
