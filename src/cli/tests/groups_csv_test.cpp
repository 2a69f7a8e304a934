// The groups CSV as the page writes it: spreads, concentrations off the engine's curve, values
// relative to the control group with their propagated standard errors, flags and quoting.
#include "groups_csv.h"

#include <gtest/gtest.h>

namespace {

using cli::Roi;

// Standards of 1, 2 and 4 units reading 10, 20 and 40 (the line y = 10 x); a control group of
// signals 10 and 20; a treated group of three signals of 30; an ungrouped sample.
cli::ImageAnalysis assay() {
  cli::ImageAnalysis analysis;
  const struct {
    bool standard;
    float signal;
    std::optional<double> amount;
    std::optional<std::string> group;
  } rows[] = {{true, 10, 1.0, {}},          {true, 20, 2.0, {}},          {true, 40, 4.0, {}},
              {false, 10, {}, "ctrl"},      {false, 30, {}, "t, late"},   {false, 20, {}, "ctrl"},
              {false, 30, {}, "t, late"},   {false, 30, {}, "t, late"},   {false, 99, {}, {}}};
  uint32_t id = 0;
  for (const auto& row : rows) {
    analysis.rois.push_back(Roi{++id, 0, 0, 1, row.standard, std::nullopt, row.amount, row.group});
    cli::RoiResult result;
    result.id = id;
    result.corrected = row.signal;
    analysis.results.push_back(result);
  }
  return analysis;
}

TEST(GroupsCsv, WritesEachGroupWithItsCurveReadingAndItsValueRelativeToTheControl) {
  const cli::AssaySettings settings{"ng", cli::CurveModel::linear, 20, std::string("ctrl")};
  EXPECT_EQ(cli::groups_csv_text(assay(), settings),
            "Group,n,Mean,SD,CV%,Concentration,Unit,PercentOfControl,PercentOfControlSE,FoldChange,FoldChangeSE,Flags\n"
            "ctrl,2,15,7.07,47.14,1.5,ng,100,33.33,1,0.33,high-cv\n"
            "\"t, late\",3,30,0,0,3,ng,200,66.67,2,0.67,");
}

TEST(GroupsCsv, LeavesEmptyWhatDoesNotApply) {
  // No control group, and a logistic curve that three standards cannot fit: no concentration, no unit.
  const cli::AssaySettings settings{"ng", cli::CurveModel::four_parameter_logistic, 50, std::nullopt};
  EXPECT_EQ(cli::groups_csv_text(assay(), settings),
            "Group,n,Mean,SD,CV%,Concentration,Unit,PercentOfControl,PercentOfControlSE,FoldChange,FoldChangeSE,Flags\n"
            "ctrl,2,15,7.07,47.14,,,,,,,\n"
            "\"t, late\",3,30,0,0,,,,,,,");
}

}  // namespace
