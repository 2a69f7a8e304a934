/*
 * Tests PageBridge. receive takes the sender's origin and a message made of a call number, a
 * newline and a JSON command. It runs the command through the router and answers the page with
 * window.maculonHost.settle(number, ok, value) from a main-thread task. Channel messages arrive as
 * deliver(id, index, message) calls before that answer, and notify dispatches a CustomEvent on the
 * window. The fixture queues router tasks and main-thread tasks separately and records each
 * evaluated script.
 */
#include "bridge/page_bridge.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace maculon {
namespace {

// A window backend in miniature: scripts evaluated in the page are recorded, tasks posted to the main
// thread wait until the test runs them, and commands run when the test runs the router's tasks.
class PageBridgeTest : public ::testing::Test {
 protected:
  PageBridgeTest()
      : router([this](std::function<void()> task) { command_tasks.push_back(std::move(task)); }),
        bridge(router, "main", "maculon://localhost",
               {.evaluate = [this](const std::string& script) { page.push_back(script); },
                .post_to_main_thread = [this](std::function<void()> task) { main_tasks.push_back(std::move(task)); }}) {
    router.add("plugin:test|echo", [this](const CommandContext& context) {
      ++handler_calls;
      return context.args();
    });
    router.add("plugin:test|fail", [](const CommandContext&) -> Json { throw CommandError("it \"failed\"\n"); });
    router.add("plugin:test|stream", [](const CommandContext& context) {
      Channel channel = context.channel("onEvent");
      channel.send({{"event", "Started"}});
      channel.send({{"event", "Finished"}});
      return Json(nullptr);
    });
    // grant takes a list of names, so the test that adds a command later grants the list again.
    router.grant("main", router.command_names());
  }

  // Runs every command, then every task posted to the main thread; returns the scripts the page got.
  std::vector<std::string> settle() {
    // Commands run first, then main-thread tasks, because commands post their answers and channel
    // messages as main-thread tasks.
    while (!command_tasks.empty()) {
      command_tasks.front()();
      command_tasks.pop_front();
    }
    while (!main_tasks.empty()) {
      main_tasks.front()();
      main_tasks.pop_front();
    }
    return std::exchange(page, {});
  }

  CommandRouter router;
  PageBridge bridge;
  std::deque<std::function<void()>> command_tasks, main_tasks;
  std::vector<std::string> page;
  int handler_calls = 0;
};

TEST_F(PageBridgeTest, AnswersEachCallByItsNumberThroughTheMainThread) {
  // The 7 before the newline is the call number that settle echoes back.
  bridge.receive("maculon://localhost/index.html", "7\n{\"cmd\":\"plugin:test|echo\",\"args\":{\"rid\":3}}");
  EXPECT_TRUE(page.empty());  // nothing reaches the page outside the main thread's tasks
  EXPECT_EQ(settle(), std::vector<std::string>{R"(window.maculonHost.settle(7,true,{"rid":3}))"});

  bridge.receive("maculon://localhost/", "8\n{\"cmd\":\"plugin:test|fail\"}");
  // The error text reaches the page as a JSON string, with the quotes and newline escaped.
  EXPECT_EQ(settle(), std::vector<std::string>{R"(window.maculonHost.settle(8,false,"it \"failed\"\n"))"});

  bridge.receive("maculon://localhost/", "9\nnot json");
  // A body that is not JSON still gets an answer, because the call number was readable.
  EXPECT_EQ(settle(), std::vector<std::string>{R"(window.maculonHost.settle(9,false,"malformed bridge message"))"});
}

TEST_F(PageBridgeTest, DeliversChannelMessagesWithTheirIndexBeforeTheAnswer) {
  bridge.receive("maculon://localhost/", "1\n{\"cmd\":\"plugin:test|stream\",\"args\":{\"onEvent\":{\"__channel\":4}}}");
  EXPECT_EQ(settle(), (std::vector<std::string>{
                          R"(window.maculonHost.deliver(4,0,{"event":"Started"}))",
                          R"(window.maculonHost.deliver(4,1,{"event":"Finished"}))",
                          "window.maculonHost.settle(1,true,null)",
                      }));
}

TEST_F(PageBridgeTest, IgnoresMessagesFromOtherOriginsAndMessagesWithoutACallNumber) {
  // Other origins and an empty sender are ignored. So are a missing number line, a non-digit
  // prefix, a negative number and a 23-digit number that does not fit in 64 bits; without a number
  // there is no call to answer.
  const std::pair<const char*, const char*> ignored[] = {
      {"https://evil.example/", "1\n{\"cmd\":\"plugin:test|echo\"}"},
      {"maculon://evil/", "1\n{\"cmd\":\"plugin:test|echo\"}"},
      {"file:///home/ann/page.html", "1\n{\"cmd\":\"plugin:test|echo\"}"},
      {"", "1\n{\"cmd\":\"plugin:test|echo\"}"},
      {"maculon://localhost/", "{\"cmd\":\"plugin:test|echo\"}"},
      {"maculon://localhost/", "x1\n{\"cmd\":\"plugin:test|echo\"}"},
      {"maculon://localhost/", "-1\n{\"cmd\":\"plugin:test|echo\"}"},
      {"maculon://localhost/", "99999999999999999999999\n{\"cmd\":\"plugin:test|echo\"}"},
  };
  for (const auto& [sender, message] : ignored) {
    bridge.receive(sender, message);
    EXPECT_TRUE(settle().empty()) << sender << " " << message;
  }
  EXPECT_EQ(handler_calls, 0);
}

TEST_F(PageBridgeTest, TextsThatAreNotUtf8StillReachThePage) {
  router.add("plugin:test|latin1", [](const CommandContext&) -> Json { throw CommandError("caf\xe9"); });
  router.grant("main", router.command_names());
  bridge.receive("maculon://localhost/", "2\n{\"cmd\":\"plugin:test|latin1\"}");
  // The invalid byte arrives as the UTF-8 replacement character, so the script stays valid UTF-8.
  EXPECT_EQ(settle(), std::vector<std::string>{"window.maculonHost.settle(2,false,\"caf\xef\xbf\xbd\")"});
}

TEST_F(PageBridgeTest, NotifiesThePageWithAnEventOnItsWindow) {
  // page is checked without settle, so notify evaluates its script immediately. The detail is the
  // JSON of the object as given, with "</script>" unchanged.
  bridge.notify("download-failed", {{"fileName", "a</script>.csv"}});
  EXPECT_EQ(page, std::vector<std::string>{
                      R"(window.dispatchEvent(new CustomEvent("maculon:download-failed",{detail:{"fileName":"a</script>.csv"}})))"});
}

TEST(PageBridgeScriptTest, UsesTheBackendsWayOfPostingMessages) {
  // The backend's expression is put into the script, and no placeholder name remains.
  const std::string script = page_bridge_script("window.chrome?.webview?.postMessage");
  EXPECT_NE(script.find("const post = window.chrome?.webview?.postMessage;"), std::string::npos);
  EXPECT_EQ(script.find("POST_MESSAGE"), std::string::npos);
}

}  // namespace
}  // namespace maculon
