/*
 * Builds the groups CSV. Each replicate group's corrected signals are summarised, a standard curve
 * is fitted from the standard ROIs that carry an amount, each group mean is read off that curve,
 * and each group is set against the control group. The groups fix the row order. Readings line up
 * with them by index because the means are sent in the same order. Without a fitted curve the
 * concentration and unit columns stay empty.
 */
#include "groups_csv.h"

#include <cmath>
#include <algorithm>
#include <map>

#include "csv_writing.h"
#include "number_format.h"

namespace cli {
namespace {

// sd stays NaN when n is 1, and cv_percent is NaN whenever the mean is 0 or sd is NaN.
struct Group {
  std::string name;
  std::size_t n = 0;
  double mean = NAN, sd = NAN, cv_percent = NAN;
  bool high_cv = false;
};

// The ROIs' groups in the order their first ROI has in the list, each summarised over the results of
// its ROIs (in double precision, the sample SD), leaving out groups without results.
std::vector<Group> replicate_groups(const ImageAnalysis& analysis, double cv_limit_percent) {
  std::vector<std::string> names;
  // When ROIs share an id, the later ROI's group wins.
  std::map<uint32_t, std::string> group_by_id;
  for (const Roi& roi : analysis.rois) {
    if (!roi.group) continue;
    // The linear search keeps names in the order they first appear.
    if (std::find(names.begin(), names.end(), *roi.group) == names.end()) names.push_back(*roi.group);
    group_by_id[roi.id] = *roi.group;
  }
  std::vector<Group> groups;
  for (const std::string& name : names) {
    std::vector<double> signals;
    for (const RoiResult& result : analysis.results) {
      const auto group = group_by_id.find(result.id);
      // A result reaches a group only through its ROI's id, so a result whose id has no grouped
      // ROI is in no group.
      if (group != group_by_id.end() && group->second == name) signals.push_back(result.corrected);
    }
    if (signals.empty()) continue;
    Group summary{name, signals.size()};
    double sum = 0;
    for (const double signal : signals) sum += signal;
    summary.mean = sum / static_cast<double>(summary.n);
    if (summary.n >= 2) {
      double squares = 0;
      for (const double signal : signals) squares += (signal - summary.mean) * (signal - summary.mean);
      // The sample SD divides by n − 1; for example, signals 2 and 4 give mean 3, squares 2, SD √2
      // ≈ 1.414 and CV ≈ 47.1%.
      summary.sd = std::sqrt(squares / static_cast<double>(summary.n - 1));
    }
    summary.cv_percent = summary.mean == 0 ? NAN : 100 * summary.sd / std::fabs(summary.mean);
    // A NaN CV compares false, so a single replicate or a zero mean is never flagged high-cv.
    summary.high_cv = summary.cv_percent > cv_limit_percent;
    groups.push_back(summary);
  }
  return groups;
}

// The standards with a known amount (above 0 for the logistic, whose amounts lie on a log axis).
std::vector<CurveStandard> curve_standards(const ImageAnalysis& analysis, CurveModel model) {
  std::map<uint32_t, double> amount_by_id;
  for (const Roi& roi : analysis.rois) {
    // When ROIs share an id, the later ROI's amount wins.
    if (roi.concentration) amount_by_id[roi.id] = *roi.concentration;
  }
  const std::vector<bool> standard = standard_rows(analysis);
  std::vector<CurveStandard> standards;
  for (std::size_t k = 0; k < analysis.results.size(); ++k) {
    const auto amount = amount_by_id.find(analysis.results[k].id);
    // standard_rows lines up with results by index; a row is used only when it is a standard and
    // its id has an amount.
    if (!standard[k] || amount == amount_by_id.end()) continue;
    // Writing !(x > 0) also drops NaN amounts.
    if (model == CurveModel::four_parameter_logistic && !(amount->second > 0)) continue;
    standards.push_back(CurveStandard{amount->second, analysis.results[k].corrected});
  }
  return standards;
}

struct Normalised {
  double fold_change = NAN, fold_change_se = NAN;
};

// `group` relative to `control`, with the first-order propagation of the two means' standard errors;
// the control against itself is 1 with its own relative standard error.
Normalised normalised(const Group& group, const Group& control) {
  // A zero control mean leaves both fields NaN, so they print empty.
  if (control.mean == 0) return {};
  const auto standard_error = [](const Group& of) { return of.sd / std::sqrt(static_cast<double>(of.n)); };
  const double control_se = standard_error(control);
  // Groups are matched by name here.
  if (group.name == control.name) return Normalised{1, control_se / std::fabs(control.mean)};
  const double fold = group.mean / control.mean;
  const double group_se = standard_error(group);
  // For example, a group with mean 6 and SE 0.5 against a control with mean 3 and SE 0.3 gives
  // fold 2 and SE √(0.25 + 4 × 0.09) / 3 ≈ 0.260.
  return Normalised{fold, std::sqrt(group_se * group_se + fold * fold * (control_se * control_se)) / std::fabs(control.mean)};
}

// NaN and infinite values both give an empty field.
std::string number_field(double value) { return std::isfinite(value) ? format_number(value) : ""; }

}  // namespace

std::string groups_csv_text(const ImageAnalysis& analysis, const AssaySettings& assay) {
  const std::vector<Group> groups = replicate_groups(analysis, assay.cv_limit_percent);
  std::vector<CurveReading> readings;
  if (const auto curve = fitted_curve(curve_standards(analysis, assay.curve_model), assay.curve_model)) {
    std::vector<double> means;
    for (const Group& group : groups) means.push_back(group.mean);
    readings = read_concentrations(*curve, means);
  }
  const Group* control = nullptr;
  for (const Group& group : groups) {
    // The control is the first group with the named value; without a setting or a match, every
    // relative field is empty.
    if (assay.control_group && group.name == *assay.control_group && control == nullptr) control = &group;
  }
  std::string text = "Group,n,Mean,SD,CV%,Concentration,Unit,PercentOfControl,PercentOfControlSE,FoldChange,FoldChangeSE,Flags";
  for (std::size_t k = 0; k < groups.size(); ++k) {
    const Group& group = groups[k];
    // The reading is null when no curve was fitted or the readings came back empty.
    const CurveReading* reading = k < readings.size() ? &readings[k] : nullptr;
    const Normalised relative = control ? normalised(group, *control) : Normalised{};
    std::string flags;
    const auto flag = [&](bool applies, const char* name) {
      // Flags are joined by semicolons in the fixed order of the calls below.
      if (applies) flags += (flags.empty() ? "" : ";") + std::string(name);
    };
    flag(group.high_cv, "high-cv");
    flag(reading && reading->below_standards, "below-standards");
    flag(reading && reading->above_standards, "above-standards");
    flag(reading && reading->not_invertible, "not-invertible");
    // Without a reading, the ternary supplies a lone comma so Concentration and Unit are both
    // empty and the column count holds. Each row starts with a line feed, so the text has none
    // after its last line.
    text += "\n" + quoted_field(group.name) + "," + std::to_string(group.n) + "," + number_field(group.mean) + "," +
            number_field(group.sd) + "," + number_field(group.cv_percent) + "," +
            (reading ? number_field(reading->concentration) + "," + quoted_field(assay.unit) : std::string(",")) + "," +
            number_field(100 * relative.fold_change) + "," + number_field(100 * relative.fold_change_se) + "," +
            number_field(relative.fold_change) + "," + number_field(relative.fold_change_se) + "," + flags;
  }
  return text;
}

}  // namespace cli
