// Writing outputs without ever replacing an existing file unless asked: each output is written in
// full beside its place under a temporary name and then put in place in one step, by a hard link that
// fails when the name exists, or with --force a rename over it. "-" is standard output.
#pragma once
#include <cstdio>
#include <filesystem>
#include <string>

namespace cli {

class OutputFile {
 public:
  // Starts the output; throws InputError when it exists and `replace` is false, or cannot be written.
  OutputFile(std::filesystem::path path, bool replace);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // An output never committed leaves nothing behind.
  ~OutputFile();

  void append(const std::string& text);
  // Puts the output in place; throws InputError when that fails (the name was taken meanwhile).
  void commit();

  // The temporary file's name, for writers that make the file themselves (it does not exist yet).
  const std::filesystem::path& staging_path() const { return staging_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path staging_;
  bool replace_;
  std::FILE* stream_ = nullptr;
  bool committed_ = false;
};

// Throws InputError when `path` (not standard output) exists and `replace` is false.
void check_not_taken(const std::filesystem::path& path, bool replace);

// Writes a whole output at once.
void write_output(const std::filesystem::path& path, const std::string& text, bool replace);

}  // namespace cli
