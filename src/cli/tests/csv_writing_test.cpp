// The single-image CSV as the page writes it, and the batch CSV around the same columns.
#include "csv_writing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using cli::ImageAnalysis;
using cli::RoiResult;

// The second result holds 0.0004 and a NaN, to show how small numbers and missing values are
// written.
ImageAnalysis two_rois(cli::QuantMode mode, bool labelled) {
  ImageAnalysis analysis;
  analysis.settings.quant_mode = mode;
  // The second ROI is the standard, as the expected Type column shows; only the first may carry a
  // label.
  analysis.rois = {cli::Roi{4, 10.25, 20, 5, false, labelled ? std::optional<std::string>("A1") : std::nullopt},
                   cli::Roi{7, 30, 40.125, 6, true, std::nullopt}};
  analysis.results = {RoiResult{4, false, 100, 31700, 200, 100, 100, false, 0, 31700, -31700, 0.40654f},
                      RoiResult{7, false, 12.5f, 0.0004f, 3, 0.125f, 0.125f, true, 12.5f, 5, 1, NAN}};
  // Pixel counts appear only in batch rows, under Pixels.
  analysis.pixel_counts = {81, 113};
  return analysis;
}

TEST(CsvWriting, HeaderAndFieldsFollowLabelsAndMode) {
  // Grayscale without labels has no Label or OD column. 0.125 is written as 0.13, and 0.0004 as
  // 4.000e-4.
  EXPECT_EQ(cli::csv_text(two_rois(cli::QuantMode::grayscale, false)),
            "ROI,Type,Mean,Signal,IntDen,Background,Corrected,Relative%,RawIntDen,CTCF,Saturated%\n"
            "4,sample,100,100,31700,200,100,100,31700,-31700,0\n"
            "7,standard,12.5,0.13,4.000e-4,3,0.13,0.13,5,1,12.5");
  // The NaN OD is written as an empty field.
  EXPECT_EQ(cli::csv_text(two_rois(cli::QuantMode::od, true)),
            "ROI,Label,Type,Mean,Signal,IntDen,Background,Corrected,Relative%,OD,RawIntDen,CTCF,Saturated%\n"
            "4,A1,sample,100,100,31700,200,100,100,0.41,31700,-31700,0\n"
            "7,,standard,12.5,0.13,4.000e-4,3,0.13,0.13,,5,1,12.5");
}

TEST(CsvWriting, BatchRowsAddTheImageFirstAndTheRoiGeometryLast) {
  // A single OD layout with a labelled ROI is enough to put both Label and OD into the batch
  // columns.
  const cli::Layout od_layout{{cli::Roi{1, 0, 0, 1, false, std::string("A1")}}, {.quant_mode = cli::QuantMode::od}, {}};
  const cli::BatchColumns columns = cli::batch_columns({&od_layout});
  EXPECT_EQ(cli::batch_header(columns),
            "Image,ROI,Label,Type,Mean,Signal,IntDen,Background,Corrected,Relative%,OD,RawIntDen,CTCF,Saturated%,"
            "CenterX,CenterY,Radius,Pixels\n");
  // An image measured without OD and without labels leaves those fields empty; a name with a comma is quoted.
  EXPECT_EQ(cli::batch_rows("blot, 2.png", two_rois(cli::QuantMode::grayscale, false), columns),
            "\"blot, 2.png\",4,,sample,100,100,31700,200,100,100,,31700,-31700,0,10.25,20,5,81\n"
            "\"blot, 2.png\",7,,standard,12.5,0.13,4.000e-4,3,0.13,0.13,,5,1,12.5,30,40.13,6,113\n");
}

}  // namespace
