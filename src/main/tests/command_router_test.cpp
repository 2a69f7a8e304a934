/*
 * Tests CommandRouter. The fixture registers four handlers and grants the main window three of
 * them plus a name that was never registered. The router is given a runner that only queues tasks,
 * so each test decides when commands run. call dispatches one message, runs the queued tasks and
 * asserts that exactly one reply came back. Channel messages are recorded with their channel id
 * and index.
 */
#include "bridge/command_router.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace maculon {
namespace {

// Collects the tasks the router hands to its runner, so that a test can tell whether anything ran.
struct RecordingRunner {
  // Tasks are kept in dispatch order; run_all runs them in that order and then clears the list.
  std::vector<std::function<void()>> tasks;
  void run_all() {
    for (auto& task : tasks) task();
    tasks.clear();
  }
};

class CommandRouterTest : public ::testing::Test {
 protected:
  CommandRouterTest() : router([this](std::function<void()> task) { runner.tasks.push_back(std::move(task)); }) {
    router.add("plugin:test|echo", [this](const CommandContext& context) {
      ++handler_calls;
      return context.args();
    });
    router.add("plugin:test|fail", [](const CommandContext&) -> Json { throw CommandError("it failed"); });
    router.add("plugin:test|stream", [](const CommandContext& context) {
      Channel channel = context.channel("onEvent");
      channel.send({{"event", "Started"}});
      channel.send({{"event", "Finished"}});
      return Json(nullptr);
    });
    router.add("plugin:test|hidden", [](const CommandContext&) { return Json(1); });
    // "hidden" is registered but not granted, and "missing" is granted but never registered; both
    // must be refused.
    router.grant("main", {"plugin:test|echo", "plugin:test|fail", "plugin:test|stream", "plugin:test|missing"});
  }

  CommandOutcome call(std::string_view window, std::string_view message) {
    // The "no reply" outcome remains if the callback never fires. replies counts the callbacks, so
    // zero or two replies fail the check below.
    CommandOutcome outcome{false, nullptr, "no reply"};
    int replies = 0;
    router.dispatch(window, message, [&](const CommandOutcome& o) { outcome = o, ++replies; }, channel_sender());
    runner.run_all();
    EXPECT_EQ(replies, 1) << message;
    return outcome;
  }

  ChannelSender channel_sender() {
    return [this](uint64_t id, uint64_t index, const Json& message) { sent.push_back({id, index, message}); };
  }

  struct Sent {
    uint64_t id, index;
    Json message;
  };
  RecordingRunner runner;
  CommandRouter router;
  int handler_calls = 0;
  std::vector<Sent> sent;
};

TEST_F(CommandRouterTest, RunsAGrantedCommandOffTheCallingThreadWithItsArguments) {
  CommandOutcome outcome{false, nullptr, ""};
  router.dispatch("main", R"({"cmd":"plugin:test|echo","args":{"rid":7}})",
                  [&](const CommandOutcome& o) { outcome = o; }, channel_sender());
  EXPECT_EQ(handler_calls, 0);  // nothing runs until the runner runs it
  runner.run_all();
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.result, Json({{"rid", 7}}));
  // With no "args" key, the handler receives an empty object.
  EXPECT_EQ(call("main", R"({"cmd":"plugin:test|echo"})").result, Json::object());
}

TEST_F(CommandRouterTest, RefusesBadMessagesAndUngrantedCommandsWithoutRunningAnything) {
  // The cases are non-JSON, empty text, an array instead of an object, a missing cmd, a non-string
  // cmd and non-object args, followed by the grant cases.
  const std::pair<const char*, const char*> refused[] = {
      {"main", "not json"},
      {"main", ""},
      {"main", "[1,2]"},
      {"main", R"({"args":{}})"},
      {"main", R"({"cmd":42})"},
      {"main", R"({"cmd":"plugin:test|echo","args":[1]})"},
      {"main", R"({"cmd":"plugin:test|hidden"})"},   // exists but not granted
      {"main", R"({"cmd":"plugin:test|missing"})"},  // granted but not available
      {"other", R"({"cmd":"plugin:test|echo"})"},    // a window granted nothing
  };
  for (const auto& [window, message] : refused) {
    const CommandOutcome outcome = call(window, message);
    EXPECT_FALSE(outcome.ok) << message;
    EXPECT_FALSE(outcome.error.empty()) << message;
  }
  EXPECT_EQ(handler_calls, 0);
  // The refusal text names both the command and the window.
  EXPECT_EQ(call("main", R"({"cmd":"plugin:test|hidden"})").error, "plugin:test|hidden not allowed for window main");
}

TEST_F(CommandRouterTest, RefusesMessagesBeyondTheBoundsBeforeReadingThem) {
  // The message object and its args object add two levels to the depth arrays, so nested(d) has a
  // nesting depth of d + 2.
  auto nested = [](int depth) {
    return R"({"cmd":"plugin:test|echo","args":{"a":)" + std::string(depth, '[') + std::string(depth, ']') + "}}";
  };
  const std::string refused[] = {
      nested(150000),
      nested(kMaxBridgeMessageDepth - 1),  // with the message and its arguments, one level too deep
      R"({"cmd":"plugin:test|echo","args":{"a":")" + std::string(kMaxBridgeMessageBytes, 'x') + R"("}})",
  };
  for (const std::string& message : refused) {
    const CommandOutcome outcome = call("main", message);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, "malformed bridge message");
  }
  EXPECT_EQ(handler_calls, 0);
  // Within the bounds; brackets inside texts are not nesting.
  EXPECT_TRUE(call("main", nested(kMaxBridgeMessageDepth - 2)).ok);
  // The brackets, braces and escaped quote sit inside a JSON string, so none of them may count
  // toward depth.
  const std::string brackets = R"({"cmd":"plugin:test|echo","args":{"a":"[[[[\"{{{{)" + std::string(100, '[') + R"("}})";
  EXPECT_TRUE(call("main", brackets).ok);
}

TEST_F(CommandRouterTest, ReportsTheCommandsErrorText) {
  const CommandOutcome outcome = call("main", R"({"cmd":"plugin:test|fail"})");
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, "it failed");
}

TEST_F(CommandRouterTest, StreamsChannelMessagesInOrder) {
  // {"__channel":3} marks the argument as channel 3; the indexes count from 0 in send order.
  EXPECT_TRUE(call("main", R"({"cmd":"plugin:test|stream","args":{"onEvent":{"__channel":3}}})").ok);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].id, 3u);
  EXPECT_EQ(sent[0].index, 0u);
  EXPECT_EQ(sent[0].message["event"], "Started");
  EXPECT_EQ(sent[1].index, 1u);
  EXPECT_EQ(sent[1].message["event"], "Finished");
  // A plain number where a channel marker is expected makes the call fail.
  EXPECT_FALSE(call("main", R"({"cmd":"plugin:test|stream","args":{"onEvent":5}})").ok);
}

}  // namespace
}  // namespace maculon
