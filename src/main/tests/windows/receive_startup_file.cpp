// A stand-in for the program's start, for the startup file's test: takes the analysis file named on its
// command line as the program does and hands it to a page through the shared commands; writes what the
// page receives (the file's name, a line feed, its bytes; "none" when no file came) beside itself, into
// its own name + ".received".
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "analysis_files/analysis_file_commands.h"
#include "platform/program_arguments.h"
#include "update/base64.h"

namespace {

maculon::Json answer(const maculon::CommandRouter& router, const std::string& command, const maculon::Json& args) {
  maculon::Json result;
  router.dispatch("main", maculon::Json{{"cmd", command}, {"args", args}}.dump(),
                  [&](const maculon::CommandOutcome& outcome) { result = outcome.ok ? outcome.result : maculon::Json(outcome.error); },
                  [](uint64_t, uint64_t, const maculon::Json&) {});
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  maculon::CommandRouter router([](std::function<void()> task) { task(); });
  maculon::add_analysis_file_commands(router, std::make_shared<maculon::ResourceTable>(),
                                      {.startup_file = maculon::startup_analysis_file(maculon::program_arguments(argc, argv))});
  router.grant("main", router.command_names());

  std::string received = "none";
  const maculon::Json file = answer(router, "analysis|startup_file", maculon::Json::object());
  if (file.is_object()) {
    const maculon::Json piece = answer(router, "analysis|read", {{"handle", file["handle"]}, {"offset", 0}, {"length", file["size"]}});
    const auto bytes = maculon::decode_base64(piece["data"].get<std::string>());
    received = file["name"].get<std::string>() + "\n" + std::string(bytes->begin(), bytes->end());
  } else if (file.is_string()) {
    received = "failed: " + file.get<std::string>();
  }
  wchar_t own[MAX_PATH];
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  std::ofstream(std::filesystem::path(std::wstring(own) + L".received"), std::ios::binary | std::ios::trunc) << received;
  return 0;
}
