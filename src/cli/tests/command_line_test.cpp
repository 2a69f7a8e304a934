// The program as a user and a workflow engine run it: exit statuses, outputs that are never replaced
// unless asked, parallel jobs that change nothing, analysis files written and read back.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "sha256.h"
#include "test_files.h"

namespace {

using cli_test::read_text;
using cli_test::TemporaryFolder;

// The exit status and both output streams of one run.
struct Finished {
  int status;
  std::string out, err;
};

// Runs the built program through a shell from inside the folder, so that relative names in the
// arguments resolve there. Standard error goes to a file, which is read back after the pipe
// closes. A status of -1 means the program did not exit normally.
Finished analyze(const TemporaryFolder& folder, const std::string& arguments) {
  const auto err = folder.path() / "stderr.txt";
  // The folder and program paths are single-quoted for the shell, while the arguments are pasted
  // as they are, so one string can carry several options and image names.
  const std::string command = "cd '" + folder.path().string() + "' && '" MACULON_ANALYZE "' " + arguments + " 2>'" + err.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  // Reads until fread returns 0, so all of standard output is taken before pclose waits for the
  // process.
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  const int status = pclose(pipe);
  return Finished{WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, read_text(err)};
}

// A membrane of 230 with a dark dot of `dot` at each ROI of the template below.
std::vector<uint8_t> blot(uint32_t width, uint32_t dot) {
  // The test uses unsigned arithmetic: x % 50 - 25 wraps for x % 50 below 25, but its square wraps
  // back to the true square modulo 2^32. The test therefore still means within distance 10 of (25
  // + 50k, 30).
  return cli_test::png_file(width, 60, 8, 2, [&](uint32_t x, uint32_t y, uint32_t c) {
    const bool in_dot = (x % 50 - 25) * (x % 50 - 25) + (y - 30) * (y - 30) <= 100;
    // The channels differ by their index: inside a dot they are dot, dot + 1 and dot + 2, and
    // outside they are 230, 229 and 228. The picture is therefore not plain grey.
    return in_dot ? dot + c : 230 - c;
  });
}

// Two ROIs of radius 8 on the dots that blot draws for a width of 100, at x 25 and 75 with y 30.
const char* kTemplate =
    R"({"name":"row","rois":[{"id":1,"cx":25,"cy":30,"radius":8,"type":"sample","label":"A1"},)"
    R"({"id":2,"cx":75,"cy":30,"radius":8,"type":"standard","label":"A2"}],"defaultRadius":8,"createdAt":1})";

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    write("row.json", kTemplate);
    // Four 100 × 60 blots whose dots are 40, 70, 100 and 130.
    for (uint32_t k = 0; k < 4; ++k) cli_test::write_file(folder.path() / ("blot" + std::to_string(k) + ".png"), blot(100, 40 + 30 * k));
    // A real PNG signature followed by junk, so the file is read but fails to decode.
    write("broken.png", "\x89PNG\r\n\x1a\n but nothing else");
  }
  void write(const std::string& name, const std::string& text) {
    cli_test::write_file(folder.path() / name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  TemporaryFolder folder;
};

TEST_F(CommandLine, UsageErrorsExitWithTwoAndAnalyseNothing) {
  // Each case is refused before any image is measured. The cases are: no template, no images, zero
  // jobs, an unknown polarity, an unknown option, a template file that does not exist, a template
  // name that does not match, one -o for two images, and both the batch CSV and the JSON lines
  // sent to standard output.
  for (const char* arguments : {"", "--template row.json", "blot0.png", "--template row.json --jobs 0 blot0.png",
                                "--template row.json --polarity sideways blot0.png", "--template row.json --bogus blot0.png",
                                "--template missing.json blot0.png", "--template row.json --template-name other blot0.png",
                                "--template row.json -o a.csv blot0.png blot1.png",
                                "--template row.json --batch-csv - --json-lines - blot0.png"}) {
    const Finished run = analyze(folder, arguments);
    EXPECT_EQ(run.status, 2) << arguments;
    EXPECT_TRUE(run.out.empty()) << arguments;
    EXPECT_NE(run.err.find("maculon-analyze: "), std::string::npos) << arguments;
  }
  // The version line is the program name, then the build's version.
  EXPECT_EQ(analyze(folder, "--help").status, 0);
  EXPECT_EQ(analyze(folder, "--version").out, "maculon-analyze " MACULON_VERSION "\n");
}

TEST_F(CommandLine, AFailedImageIsReportedAndTheOthersAreAnalysed) {
  // An image that does not exist and one that does not decode sit between two good ones.
  const Finished run = analyze(folder, "--template row.json --batch-csv - --json-lines lines.jsonl blot0.png missing.png broken.png blot1.png");
  // Status 1 marks failures of single images, apart from the status 2 of usage errors.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("missing.png: cannot be read"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("broken.png: not a readable PNG file"), std::string::npos) << run.err;
  const std::string batch = run.out;
  // Nine bytes: the three-byte UTF-8 byte order mark, then "Image,".
  EXPECT_EQ(batch.substr(0, 9), "\xEF\xBB\xBFImage,");
  // Each good image contributes rows for both ROIs; one row is checked from each.
  EXPECT_NE(batch.find("\nblot0.png,1,A1,sample,"), std::string::npos);
  EXPECT_NE(batch.find("\nblot1.png,2,A2,standard,"), std::string::npos);
  EXPECT_EQ(batch.find("broken.png"), std::string::npos);
  std::vector<std::string> statuses;
  std::istringstream lines(read_text(folder.path() / "lines.jsonl"));
  for (std::string line; std::getline(lines, line);) statuses.push_back(nlohmann::json::parse(line)["status"]);
  // One JSON line per input in argument order, failures included.
  EXPECT_EQ(statuses, (std::vector<std::string>{"ok", "failed", "failed", "ok"}));
}

TEST_F(CommandLine, OutputsAreNeverReplacedUnlessForced) {
  write("taken.csv", "mine");
  write("taken-batch.csv", "mine too");
  // An existing single output fails only that image (status 1), while an existing batch CSV is a
  // usage error (status 2). Neither file is touched.
  EXPECT_EQ(analyze(folder, "--template row.json -o taken.csv blot0.png").status, 1);
  EXPECT_EQ(analyze(folder, "--template row.json --batch-csv taken-batch.csv blot0.png blot1.png").status, 2);
  EXPECT_EQ(read_text(folder.path() / "taken.csv"), "mine");
  EXPECT_EQ(read_text(folder.path() / "taken-batch.csv"), "mine too");
  EXPECT_EQ(analyze(folder, "--template row.json -o taken.csv --force blot0.png").status, 0);
  // With --force the file holds exactly what the same run prints to standard output.
  EXPECT_EQ(read_text(folder.path() / "taken.csv"), analyze(folder, "--template row.json blot0.png").out);
  // Per-image outputs: the taken one fails, the others are written.
  std::filesystem::create_directory(folder.path() / "out");
  write("out/blot1.csv", "kept");
  // The existing out/blot1.csv makes the run end with status 1, yet blot0.csv is still written.
  EXPECT_EQ(analyze(folder, "--template row.json -d out blot0.png blot1.png").status, 1);
  EXPECT_EQ(read_text(folder.path() / "out/blot1.csv"), "kept");
  EXPECT_EQ(read_text(folder.path() / "out/blot0.csv"), analyze(folder, "--template row.json blot0.png").out);
  // Nothing is left behind under a temporary name.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "out")) {
    // Only the first character of each name is checked.
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  }
}

TEST_F(CommandLine, ParallelJobsWriteWhatOneJobWrites) {
  // The list repeats two images and includes a broken one, so ordering and failure reports are
  // compared under two jobs too.
  const std::string images = "blot0.png blot1.png broken.png blot2.png blot3.png blot0.png blot1.png";
  const std::string options = " --template row.json --background rolling-ball --quant-mode od --batch-csv - --json-lines ";
  const Finished one = analyze(folder, "--jobs 1" + options + "one.jsonl " + images);
  const Finished two = analyze(folder, "--jobs 2" + options + "two.jsonl " + images);
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(two.status, 1);
  EXPECT_EQ(one.out, two.out);
  // The JSON lines files must also match byte for byte.
  EXPECT_EQ(read_text(folder.path() / "one.jsonl"), read_text(folder.path() / "two.jsonl"));
  // OD mode adds an OD column to the batch CSV.
  EXPECT_NE(one.out.find(",OD,"), std::string::npos);
}

TEST_F(CommandLine, AnalysisFilesReproduceTheirResults) {
  // Writes one analysis file per image into saved/ and one CSV per image into csv/, measured
  // light-on-dark.
  ASSERT_EQ(analyze(folder, "--template row.json --polarity light-on-dark --analysis-dir saved -d csv blot1.png blot2.png").status, 0);
  const auto saved = folder.path() / "saved/blot1.maculon";
  // Its own image, layout and settings give the CSV it holds, and the CSV written beside it.
  const Finished again = analyze(folder, "--analysis saved/blot1.maculon");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, read_text(folder.path() / "csv/blot1.csv"));
  // A single-image CSV has no Image column, so a row starts with the ROI id and its label.
  EXPECT_NE(again.out.find("\n1,A1,sample,"), std::string::npos);
  // Its layout and settings applied to another image.
  EXPECT_EQ(analyze(folder, "--analysis saved/blot1.maculon blot2.png").out, read_text(folder.path() / "csv/blot2.csv"));
  // Overriding the polarity changes the result, which shows that the saved polarity was the one
  // applied above.
  EXPECT_NE(analyze(folder, "--analysis saved/blot1.maculon --polarity dark-on-light blot2.png").out,
            read_text(folder.path() / "csv/blot2.csv"));
}

// A saved batch of blot1.png and blot2.png, each with its own layout (the row moved on blot2.png) and polarity.
std::filesystem::path saved_batch(const TemporaryFolder& folder) {
  const auto bytes = [&](const char* name) { return read_text(folder.path() / name); };
  // Builds one image record: the image is filed under its own SHA-256, and both ROIs and the
  // layoutOffset dx are moved by `shift` pixels. std::to_string writes a double with six decimals,
  // for example "3.000000".
  const auto record = [](const char* name, const std::string& content, double shift, const char* polarity) {
    const std::string sha = cli::sha256_hex(std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size()));
    const std::string dx = std::to_string(shift);
    return R"({"name":")" + std::string(name) + R"(","file":"images/)" + sha + R"(.png","sha256":")" + sha +
           R"(","geometry":[],"settings":{"polarity":")" + polarity +
           R"(","backgroundMethod":"annular","rollingBallRadius":24,"rollingBallRadiusAuto":true,"quantMode":"grayscale",)"
           R"("defaultRadius":8},"rois":[{"id":1,"cx":)" + std::to_string(25 + shift) + R"(,"cy":30,"radius":8,"type":"sample"},)"
           R"({"id":2,"cx":)" + std::to_string(75 + shift) + R"(,"cy":30,"radius":8,"type":"standard"}],"layoutOffset":{"dx":)" + dx +
           R"(,"dy":0}})";
  };
  const std::string one = bytes("blot1.png"), two = bytes("blot2.png");
  // blot2.png's row is moved 3 pixels right and measured light-on-dark, so its results differ from
  // blot1.png's.
  const std::string document = R"({"format":"maculon-analysis","formatVersion":1,"images":[)" +
                               record("blot1.png", one, 0, "dark-on-light") + "," + record("blot2.png", two, 3, "light-on-dark") +
                               R"(],"batch":{"layout":[],"polarity":null}})";
  const auto entry = [](const std::string& content) {
    return "images/" + cli::sha256_hex(std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size())) + ".png";
  };
  // Packs the document with both images, each as an entry named by its hash.
  return cli_test::analysis_file(folder.path(), document, {{entry(one), one}, {entry(two), two}});
}

TEST_F(CommandLine, ImagesTakeTheLayoutOfTheSavedBatchImageTheyMatchByContentThenName) {
  saved_batch(folder);
  std::filesystem::create_directory(folder.path() / "other");
  std::filesystem::copy_file(folder.path() / "blot2.png", folder.path() / "copy.png");
  std::filesystem::copy_file(folder.path() / "blot3.png", folder.path() / "other/blot1.png");
  // With no images given, every image stored in the file is analysed under its own record.
  const Finished stored = analyze(folder, "--analysis made.maculon --batch-csv -");
  ASSERT_EQ(stored.status, 0) << stored.err;
  EXPECT_EQ(analyze(folder, "--analysis made.maculon --batch-csv - blot1.png blot2.png").out, stored.out);
  // By content whatever the name; by name where no content matches.
  EXPECT_EQ(analyze(folder, "--analysis made.maculon -o - copy.png").out,
            analyze(folder, "--analysis made.maculon --analysis-image blot2.png -o - blot2.png").out);
  // other/blot1.png holds blot3.png's bytes, which match no stored content, so it falls back to
  // the record of the same file name.
  EXPECT_EQ(analyze(folder, "--analysis made.maculon -o - other/blot1.png").out,
            analyze(folder, "--analysis made.maculon --analysis-image blot1.png -o - blot3.png").out);
  // The two records give different outputs, so the matching really chooses between them.
  EXPECT_NE(analyze(folder, "--analysis made.maculon -o - copy.png").out, analyze(folder, "--analysis made.maculon -o - blot1.png").out);
  const Finished unmatched = analyze(folder, "--analysis made.maculon blot1.png blot3.png");
  // An image that matches neither way is a usage error, and nothing is analysed.
  EXPECT_EQ(unmatched.status, 2);
  EXPECT_EQ(unmatched.out, "");
  EXPECT_NE(unmatched.err.find("blot3.png matches no image of made.maculon by content or by name"), std::string::npos) << unmatched.err;
}

TEST_F(CommandLine, AnalysisFilesThatRotateAnEightBitImageAreRefused) {
  const std::vector<uint8_t> image = blot(100, 40);
  const std::string sha = cli::sha256_hex(image);
  // The geometry asks for a 12.5 degree turn of an 8-bit PNG.
  const std::string document =
      R"({"format":"maculon-analysis","formatVersion":1,"images":[{"name":"turned.png","file":"images/a.png","sha256":")" + sha +
      R"(","geometry":[{"rotate":12.5}],"settings":{"polarity":"dark-on-light","backgroundMethod":"annular",)"
      R"("rollingBallRadius":60,"rollingBallRadiusAuto":true,"quantMode":"grayscale","defaultRadius":20},)"
      R"("rois":[{"id":1,"cx":25,"cy":30,"radius":8,"type":"sample"}]}]})";
  cli_test::analysis_file(folder.path(), document, "images/a.png", std::string(image.begin(), image.end()));
  const Finished run = analyze(folder, "--analysis made.maculon");
  // Refused as a failure of that image, status 1.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("rotates its image"), std::string::npos) << run.err;
}

TEST_F(CommandLine, ImagesAboveTheLargestSideAreFittedFirst) {
  // 5000 × 60 is wider than the largest side of 4096.
  cli_test::write_file(folder.path() / "wide.png", blot(5000, 40));
  const Finished run = analyze(folder, "--template row.json --json-lines - wide.png");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto line = nlohmann::json::parse(run.out);
  EXPECT_EQ(line["width"], 4096);
  EXPECT_EQ(line["height"], 49);  // 60 × 4096 / 5000, rounded
}

}  // namespace
