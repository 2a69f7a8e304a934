// Jobs on worker processes: every job answered once, whatever order they end in, and a worker that
// dies costs only its own job.
#include "job_pool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <set>

namespace {

TEST(JobPool, EveryJobIsAnsweredOnceOnAnyNumberOfWorkers) {
  for (const unsigned workers : {1u, 2u, 3u, 8u}) {
    std::map<std::size_t, std::string> answers;
    cli::run_jobs(
        20, workers,
        [](std::size_t index) {
          if (index % 3 == 0) usleep(2000);  // jobs end out of order
          return std::to_string(index * index) + std::string(index * 1000, 'x');
        },
        [&](std::size_t index, const std::string& answer) { EXPECT_TRUE(answers.emplace(index, answer).second) << index; },
        [](std::size_t index) { ADD_FAILURE() << "job " << index << " lost"; });
    ASSERT_EQ(answers.size(), 20u) << workers << " workers";
    for (const auto& [index, answer] : answers) EXPECT_EQ(answer, std::to_string(index * index) + std::string(index * 1000, 'x'));
  }
}

TEST(JobPool, AWorkerThatDiesLosesOnlyItsJob) {
  std::set<std::size_t> answered, lost;
  cli::run_jobs(
      12, 3,
      [](std::size_t index) -> std::string {
        if (index == 4) _exit(3);
        return "ok";
      },
      [&](std::size_t index, const std::string&) { answered.insert(index); },
      [&](std::size_t index) { lost.insert(index); });
  EXPECT_EQ(lost, std::set<std::size_t>{4});
  EXPECT_EQ(answered.size(), 11u);
}

}  // namespace
