// One run of the analyser over its inputs: the layout read, every image analysed (in parallel when
// asked), each output written, every failure reported.
#pragma once
#include "options.h"

namespace cli {

// Exit statuses.
constexpr int kAllAnalysed = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageError = 2;

int run_batch(const Options& options);

}  // namespace cli
