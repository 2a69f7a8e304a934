// maculon-analyze: the desktop program's analysis of saved ROI layouts on many images, without a window.
#include <cstdio>

#include "batch_run.h"
#include "options.h"
#include "version.h"

// Parses the command line and acts on its outcome. Help and version print to standard output and
// return kAllAnalysed. A usage error is written to standard error with a pointer to --help and
// returns kUsageError. A run hands the options to run_batch, whose result becomes the exit status.
int main(int argc, char** argv) {
  const cli::ParsedCommandLine parsed = cli::parse_command_line(argc, argv);
  switch (parsed.outcome) {
    case cli::ParsedCommandLine::Outcome::help:
      std::fputs(cli::help_text().c_str(), stdout);
      return cli::kAllAnalysed;
    case cli::ParsedCommandLine::Outcome::version:
      std::printf("maculon-analyze %s\n", cli::kVersion);
      return cli::kAllAnalysed;
    case cli::ParsedCommandLine::Outcome::usage_error:
      std::fprintf(stderr, "maculon-analyze: %s\nTry 'maculon-analyze --help' for more information.\n", parsed.error.c_str());
      return cli::kUsageError;
    case cli::ParsedCommandLine::Outcome::run:
      break;
  }
  return cli::run_batch(parsed.options);
}
