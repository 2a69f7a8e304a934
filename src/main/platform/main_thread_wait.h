// Waiting on another thread for a task that must run on the main thread, such as a file dialog.
#pragma once
#include <future>
#include <memory>
#include <utility>

namespace maculon {

// Hands `task` to `post_to_main_thread` and waits for its result (or exception). A task the window
// system drops without running (the window is gone) ends the wait with std::future_error.
template <typename Post, typename Task>
auto wait_for_main_thread(Post&& post_to_main_thread, Task task) -> decltype(task()) {
  auto promise = std::make_shared<std::promise<decltype(task())>>();
  auto result = promise->get_future();
  post_to_main_thread([promise, task = std::move(task)]() mutable {
    try {
      promise->set_value(task());
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  return result.get();
}

}  // namespace maculon
