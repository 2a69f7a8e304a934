// Reading layouts: template files as the page stores them, and analysis files.
#include "layout.h"

#include <gtest/gtest.h>

#include "analysis_file_writing.h"
#include "input_error.h"
#include "test_files.h"

namespace {

using cli_test::TemporaryFolder;

// Writes `text` as the file `name` in the folder and returns its path; a later call with the same
// name replaces the file, which the refusal loops below rely on.
std::filesystem::path written(const TemporaryFolder& folder, const std::string& name, const std::string& text) {
  const auto path = folder.path() / name;
  cli_test::write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
  return path;
}

// One template record as the page stores it: ids 3, 5 and 9, the first a standard labelled "A1",
// the second with no label key at all, the third with an empty label, and a default radius of
// 12.5.
const char* kPlate =
    R"({"name":"plate","rois":[{"id":3,"cx":10.5,"cy":20,"radius":7,"type":"standard","label":"A1"},)"
    R"({"id":5,"cx":30,"cy":40,"radius":8,"type":"sample"},{"id":9,"cx":50,"cy":60,"radius":9.5,"type":"sample","label":""}],)"
    R"("defaultRadius":12.5,"createdAt":1765800000000})";

// The file holds one record and no name is asked for; the test expects ids 1, 2, 3 in stored order
// in place of 3, 5, 9, and a missing label kept apart from an empty one.
TEST(Layout, TemplateRoisAreRenumberedWithEverythingElseAsStored) {
  TemporaryFolder folder;
  const cli::Layout layout = cli::read_template_file(written(folder, "one.json", kPlate), std::nullopt);
  ASSERT_EQ(layout.rois.size(), 3u);
  for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(layout.rois[k].id, k + 1);
  EXPECT_EQ(layout.rois[0].cx, 10.5);
  EXPECT_TRUE(layout.rois[0].standard);
  EXPECT_EQ(layout.rois[0].label, "A1");
  EXPECT_FALSE(layout.rois[1].label.has_value());
  EXPECT_EQ(layout.rois[2].label, "");
  EXPECT_EQ(layout.settings.default_radius, 12.5);
  // The record carries neither polarity nor rolling-ball radius, so both must stay unset rather
  // than take some value.
  EXPECT_FALSE(layout.settings.polarity.has_value());
  EXPECT_FALSE(layout.settings.rolling_ball_radius.has_value());
}

TEST(Layout, TemplateListsAreReadAsTheStoreReadsThem) {
  TemporaryFolder folder;
  // Incomplete records are left out; of two records named "plate" the later one counts.
  // Records the page leaves out: incomplete, a radius that is not positive, a negative amount, an
  // empty group name, a default radius of 0.
  const std::string refused_records =
      R"({"name":"broken"},7,{"name":"flat","rois":[{"id":1,"cx":1,"cy":2,"radius":0,"type":"sample"}],"defaultRadius":20,"createdAt":1},)"
      R"({"name":"owed","rois":[{"id":1,"cx":1,"cy":2,"radius":3,"type":"sample","concentration":-1}],"defaultRadius":20,"createdAt":1},)"
      R"({"name":"nameless","rois":[{"id":1,"cx":1,"cy":2,"radius":3,"type":"sample","group":""}],"defaultRadius":20,"createdAt":1},)"
      R"({"name":"pointless","rois":[],"defaultRadius":0,"createdAt":1},)";
  // The list holds kPlate, the refused records, "other", then a second "plate" with a single ROI,
  // so reading "plate" must give the later record's one ROI, not kPlate's three.
  const std::string list = std::string("[") + kPlate + "," + refused_records +
                           R"({"name":"other","rois":[],"defaultRadius":20,"createdAt":1},)" +
                           R"({"name":"plate","rois":[{"id":1,"cx":1,"cy":2,"radius":3,"type":"sample"}],"defaultRadius":20,"createdAt":2}])";
  const auto path = written(folder, "list.json", list);
  EXPECT_EQ(cli::read_template_file(path, "plate").rois.size(), 1u);
  EXPECT_TRUE(cli::read_template_file(path, "other").rois.empty());
  // Each refused record is present in the file by name but must still not be found under that
  // name.
  for (const char* left_out : {"flat", "owed", "nameless", "pointless"}) {
    EXPECT_THROW(cli::read_template_file(path, std::string(left_out)), cli::InputError) << left_out;
  }
  // Each case is a file text, the name asked for and a piece the error message must contain; the
  // first asks for no name among two usable names, listed once each though "plate" appears twice.
  const struct {
    std::string text;
    std::optional<std::string> name;
    const char* message;
  } refusals[] = {
      {list, std::nullopt, "several templates (plate, other)"},
      {list, "missing", "no template named"},
      {"[]", std::nullopt, "no complete template"},
      {R"({"name":"x"})", std::nullopt, "neither a template record"},
      {"{not json", std::nullopt, "not valid JSON"},
  };
  // Every case reuses refused.json; reaching the line after the read means the text was accepted,
  // and a refusal is matched only on a substring of its message.
  for (const auto& refusal : refusals) {
    try {
      cli::read_template_file(written(folder, "refused.json", refusal.text), refusal.name);
      ADD_FAILURE() << refusal.text << " was accepted";
    } catch (const cli::InputError& error) {
      EXPECT_NE(std::string(error.what()).find(refusal.message), std::string::npos) << error.what();
    }
  }
}

TEST(Layout, AnalysisFilesGiveTheirImagesWithTheirLayouts) {
  TemporaryFolder folder;
  cli::ImageAnalysis analysis;
  analysis.polarity = cli::Polarity::light_on_dark;
  analysis.settings.background = cli::BackgroundMethod::rolling_ball;
  analysis.settings.rolling_ball_radius = 33;
  analysis.settings.quant_mode = cli::QuantMode::od;
  analysis.rois = {cli::Roi{4, 1.5, 2.25, 3, true, std::string("B2")}};
  const std::vector<uint8_t> bytes = {1, 2, 3, 4};
  const std::vector<cli::GeometryStep> geometry = {cli::GeometryStep{cli::CropRect{1, 2, 30, 40}, 0}};
  const cli::AssaySettings assay{"ng/mL", cli::CurveModel::four_parameter_logistic, 15, std::string("ctrl")};
  const auto path = folder.path() / "saved.maculon";
  // The 17 comes back below as the default radius; the final argument is false here and in the
  // second write at the end, which must be refused because the file exists.
  cli::write_analysis_file(path, cli::AnalysedFile{"blot.PNG", bytes, &geometry, &analysis, &assay, 17, false}, false);

  const std::vector<cli::StoredImage> images = cli::read_analysis_file(path);
  ASSERT_EQ(images.size(), 1u);
  const cli::StoredImage& image = images[0];
  EXPECT_EQ(image.name, "blot.PNG");
  // The entry is named by the image's SHA-256 and ends ".png" though the name ends ".PNG", and
  // read_stored_image must give back exactly the bytes written.
  EXPECT_EQ(image.entry, "images/" + image.sha256 + ".png");
  EXPECT_EQ(cli::read_stored_image(path, image), bytes);
  const cli::Layout& layout = image.layout;
  EXPECT_EQ(layout.settings.polarity, cli::Polarity::light_on_dark);
  EXPECT_EQ(layout.settings.background, cli::BackgroundMethod::rolling_ball);
  EXPECT_EQ(layout.settings.rolling_ball_radius, 33u);
  EXPECT_EQ(layout.settings.quant_mode, cli::QuantMode::od);
  EXPECT_EQ(layout.settings.default_radius, 17);
  ASSERT_EQ(layout.rois.size(), 1u);
  EXPECT_EQ(layout.rois[0].id, 4u);  // ids as stored
  EXPECT_EQ(layout.rois[0].label, "B2");
  EXPECT_EQ(layout.assay.unit, "ng/mL");
  EXPECT_EQ(layout.assay.curve_model, cli::CurveModel::four_parameter_logistic);
  EXPECT_EQ(layout.assay.cv_limit_percent, 15);
  EXPECT_EQ(layout.assay.control_group, "ctrl");
  ASSERT_EQ(layout.geometry.size(), 1u);
  // The crop survives whole: the width 30 of CropRect{1, 2, 30, 40} comes back.
  EXPECT_EQ(layout.geometry[0].crop->w, 30);
  // Written once, never replaced unless asked.
  EXPECT_THROW(cli::write_analysis_file(path, cli::AnalysedFile{"blot.PNG", bytes, &geometry, &analysis, &assay, 17, false}, false),
               cli::InputError);
}

// The archive is built by hand with cli_test::analysis_file so that its format name, version and
// image hash can be set freely.
TEST(Layout, AnalysisFilesThatCannotBeTrustedAreRefused) {
  TemporaryFolder folder;
  const std::string image = "bytes";
  const std::string sha = "f5c5b5b8d6e4b8f5a2d5bd1b1c3ad58b2f3f6d3e9a3d1fd6c9ce8c5e4b7a4c1c";  // not the SHA-256 of "bytes"
  const std::string record = R"({"name":"a.png","file":"images/x.png","sha256":")" + sha +
                             R"(","geometry":[],"settings":{"polarity":"dark-on-light","backgroundMethod":"annular",)"
                             R"("rollingBallRadius":60,"rollingBallRadiusAuto":true,"quantMode":"grayscale","defaultRadius":20},)"
                             R"("rois":[{"id":1,"cx":5,"cy":5,"radius":3,"type":"sample"}]})";
  // Builds analysis.json around the one image record with a chosen format name and version; only
  // version 1 of "maculon-analysis" is accepted below.
  const auto document = [&](const std::string& format, int version) {
    return R"({"format":")" + format + R"(","formatVersion":)" + std::to_string(version) + R"(,"images":[)" + record + "]}";
  };
  const struct {
    std::string document;
    const char* message;
  } refusals[] = {
      {document("maculon-analysis", 2), "newer format"},
      {document("something-else", 1), "another format"},
      {"[", "not valid JSON"},
  };
  for (const auto& refusal : refusals) {
    try {
      cli::read_analysis_file(cli_test::analysis_file(folder.path(), refusal.document, "images/x.png", image));
      ADD_FAILURE() << refusal.document << " was accepted";
    } catch (const cli::InputError& error) {
      EXPECT_NE(std::string(error.what()).find(refusal.message), std::string::npos) << error.what();
    }
  }
  // A well-formed file reads without complaint; the hash mismatch shows only when the image bytes
  // are asked for.
  const auto path = cli_test::analysis_file(folder.path(), document("maculon-analysis", 1), "images/x.png", image);
  const auto images = cli::read_analysis_file(path);
  EXPECT_THROW(cli::read_stored_image(path, images.at(0)), cli::InputError);  // the hash does not match
  // Text that is not a zip archive is refused as a whole.
  EXPECT_THROW(cli::read_analysis_file(written(folder, "plain.maculon", "not a zip")), cli::InputError);
}

}  // namespace
