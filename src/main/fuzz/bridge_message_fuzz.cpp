// Any bytes as a message the page posts to the bridge: answered once through the page, or ignored, and
// never anything else. Commands run at once on the calling thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "bridge/page_bridge.h"

namespace {

struct Harness {
  maculon::CommandRouter router{[](std::function<void()> task) { task(); }};
  maculon::PageBridge bridge{router, "main", "maculon://localhost",
                             {.evaluate = [](const std::string&) {},
                              .post_to_main_thread = [](std::function<void()> task) { task(); }}};
  Harness() {
    router.add("plugin:test|echo", [](const maculon::CommandContext& context) { return context.args(); });
    router.add("plugin:test|stream", [](const maculon::CommandContext& context) {
      maculon::Channel channel = context.channel("onEvent");
      channel.send(context.args());
      return maculon::Json(nullptr);
    });
    router.add("plugin:test|fail", [](const maculon::CommandContext&) -> maculon::Json {
      throw maculon::CommandError("refused");
    });
    router.grant("main", router.command_names());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness harness;
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  harness.bridge.receive("maculon://localhost/index.html", message);
  return 0;
}
