// The page's files on the user's disk: analysis files and exported images saved and opened through the
// system's file dialogs, the analysis file the program was started with, and the restore copy of the
// current analysis in the program's data folder. The host hands the page a resource id per file; the
// bytes travel in pieces, each well within one bridge message, and a saved file is put in place whole
// (written beside its target, then renamed over it), so that a crash never leaves half a file.
//
// Commands: "analysis|choose_save" {title, suggestedName, kind: "analysis"|"image"} -> {handle, name} or null;
// "analysis|beside" {handle, extension} -> {handle}; "analysis|autosave_target" -> {handle};
// "analysis|write" {handle, data: Base64}; "analysis|commit" {handle}; "analysis|choose_open" {title},
// "analysis|startup_file", "analysis|autosave_source" -> {handle, name, size} or null;
// "analysis|read" {handle, offset, length} -> {data: Base64}; "analysis|autosave_discard".
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bridge/command_router.h"
#include "bridge/resource_table.h"

namespace maculon {

enum class SavedFileKind { kAnalysis, kImage };

struct SaveDialogTexts {
  std::string title;
  std::string suggested_name;
};

// The system's file dialogs; each blocks its caller (never the main thread) until the user has chosen,
// and yields nothing when the user cancelled.
struct FileDialogs {
  std::function<std::optional<std::filesystem::path>(const SaveDialogTexts& texts, SavedFileKind kind)> choose_save;
  std::function<std::optional<std::filesystem::path>(const std::string& title)> choose_open;
};

struct AnalysisFileSettings {
  FileDialogs dialogs;
  std::filesystem::path restore_copy;                // in the program's data folder
  std::optional<std::filesystem::path> startup_file;  // handed to the page once
};

// The analysis file named on the command line: the first of the program's arguments (its own name
// left out, see `program_arguments`) that ends in ".maculon" (in any case) and is not an option.
std::optional<std::filesystem::path> startup_analysis_file(std::span<const std::filesystem::path> arguments);

// Puts `bytes` in place of `target` whole: written to a new file beside it, flushed, then renamed over
// it. Creates the target's folder when missing. Throws CommandError, leaving the target as it was.
void replace_file_whole(const std::filesystem::path& target, std::span<const uint8_t> bytes);

inline constexpr size_t kMaxTransferredFileBytes = size_t{1} << 30;
inline constexpr size_t kMaxReadPieceBytes = 768 * 1024;

void add_analysis_file_commands(CommandRouter& router, std::shared_ptr<ResourceTable> resources,
                                AnalysisFileSettings settings);

}  // namespace maculon
