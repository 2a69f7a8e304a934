// Standard curves: checks of the standards, the linear least-squares fits, the four-parameter logistic
// fit by Levenberg–Marquardt, and inversion of a fitted curve.
#include "curve_fit.h"

#include "exponential.h"
#include "logarithm.h"

namespace engine {
namespace {

constexpr double kNaN = __builtin_nan("");

// Logistic fit: a step ends the iteration when it moves a and d by at most kStepTolerance of their
// starting distance, b by at most kStepTolerance · (1 + |b|) and ln c by at most kStepTolerance; at most kMaxTrials
// trial steps are evaluated.
constexpr double kStepTolerance = 1e-10;
constexpr uint32_t kMaxTrials = 1000;
constexpr double kInitialDamping = 1e-3;
// Starting asymptotes lie this share of the signal span beyond the lowest and highest signal.
constexpr double kAsymptoteMargin = 0.05;
// Mean signals per concentration may step against the curve's direction by at most this share of their
// span (replicate noise on a plateau) before the standards count as not monotone.
constexpr double kMonotoneTolerance = 0.1;

bool finite(double v) { return v - v == 0.0; }
double absolute(double v) { return v < 0 ? -v : v; }

struct Standards {
  const double* x;
  const double* y;
  uint32_t count;
};

// Index order of the standards by concentration (ties in input order), by heap sort.
void sort_by_concentration(const Standards& s, uint32_t* order) {
  const auto before = [&](uint32_t i, uint32_t j) { return s.x[i] < s.x[j] || (s.x[i] == s.x[j] && i < j); };
  const auto sift_down = [&](uint32_t root, uint32_t end) {
    while (2 * uint64_t{root} + 1 < end) {
      uint32_t child = 2 * root + 1;
      if (child + 1 < end && before(order[child], order[child + 1])) ++child;
      if (!before(order[root], order[child])) return;
      const uint32_t held = order[root];
      order[root] = order[child];
      order[child] = held;
      root = child;
    }
  };
  for (uint32_t i = 0; i < s.count; ++i) order[i] = i;
  for (uint32_t i = s.count / 2; i-- > 0;) sift_down(i, s.count);
  for (uint32_t end = s.count; end-- > 1;) {
    const uint32_t held = order[0];
    order[0] = order[end];
    order[end] = held;
    sift_down(0, end);
  }
}

// Mean signal per distinct concentration, in ascending concentration; returns their number.
uint32_t mean_signal_per_concentration(const Standards& s, const uint32_t* order, double* means) {
  uint32_t groups = 0;
  for (uint32_t i = 0; i < s.count;) {
    uint32_t j = i;
    double sum = 0;
    for (; j < s.count && s.x[order[j]] == s.x[order[i]]; ++j) sum += s.y[order[j]];
    means[groups++] = sum / static_cast<double>(j - i);
    i = j;
  }
  return groups;
}

FitStatus check_standards(Scratch& scratch, CurveModel model, const Standards& s, double* means,
                          uint32_t& groups) {
  for (uint32_t i = 0; i < s.count; ++i) {
    if (!finite(s.x[i]) || !finite(s.y[i])) return FitStatus::kNotFinite;
  }
  for (uint32_t i = 0; i < s.count; ++i) {
    if (s.x[i] < 0 || (model == CurveModel::kLogistic && s.x[i] == 0)) return FitStatus::kConcentrationOutOfDomain;
  }
  uint32_t* order = scratch.take<uint32_t>(s.count);
  sort_by_concentration(s, order);
  groups = mean_signal_per_concentration(s, order, means);
  // Two concentrations also for the line through the origin: with fewer, its R² means nothing.
  if (groups < (model == CurveModel::kLogistic ? 4u : 2u)) return FitStatus::kTooFewStandards;

  bool all_equal = true;
  for (uint32_t i = 1; i < s.count; ++i) all_equal = all_equal && s.y[i] == s.y[0];
  if (all_equal) return FitStatus::kFlatSignals;
  if (model != CurveModel::kLogistic) return FitStatus::kFitted;

  double lowest = means[0], highest = means[0];
  for (uint32_t j = 1; j < groups; ++j) {
    lowest = means[j] < lowest ? means[j] : lowest;
    highest = means[j] > highest ? means[j] : highest;
  }
  const double span = highest - lowest;
  if (span == 0) return FitStatus::kFlatSignals;
  const double direction = means[groups - 1] > means[0] ? 1.0 : means[groups - 1] < means[0] ? -1.0 : 0.0;
  if (direction == 0) return FitStatus::kNotMonotone;
  for (uint32_t j = 1; j < groups; ++j) {
    if ((means[j] - means[j - 1]) * direction < -kMonotoneTolerance * span) return FitStatus::kNotMonotone;
  }
  return FitStatus::kFitted;
}

void fit_linear(const Standards& s, double parameters[4]) {
  double sum_x = 0, sum_y = 0;
  for (uint32_t i = 0; i < s.count; ++i) {
    sum_x += s.x[i];
    sum_y += s.y[i];
  }
  const double mean_x = sum_x / s.count, mean_y = sum_y / s.count;
  double sxx = 0, sxy = 0;
  for (uint32_t i = 0; i < s.count; ++i) {
    const double dx = s.x[i] - mean_x;
    sxx += dx * dx;
    sxy += dx * (s.y[i] - mean_y);
  }
  parameters[0] = sxy / sxx;
  parameters[1] = mean_y - parameters[0] * mean_x;
}

void fit_linear_through_origin(const Standards& s, double parameters[4]) {
  double sxx = 0, sxy = 0;
  for (uint32_t i = 0; i < s.count; ++i) {
    sxx += s.x[i] * s.x[i];
    sxy += s.x[i] * s.y[i];
  }
  parameters[0] = sxy / sxx;
  parameters[1] = 0;
}

// The logistic in the fitting parameters θ = (a, b, γ = ln c, d), at ln x = log_x: the value and, when
// `gradient` is given, its partial derivatives. With t = b (ln x − γ) and s = 1 / (1 + e^t), the value is
// d + (a − d) s; s and 1 − s are formed from e^−|t|, so no exponential overflows.
double logistic(const double theta[4], double log_x, double* gradient) {
  const double t = theta[1] * (log_x - theta[2]);
  const double e = natural_exp(t > 0 ? -t : t);
  const double s = t > 0 ? e / (1.0 + e) : 1.0 / (1.0 + e);
  const double complement = t > 0 ? 1.0 / (1.0 + e) : e / (1.0 + e);
  const double height = theta[0] - theta[3];
  if (gradient != nullptr) {
    const double slope = height * s * complement;
    gradient[0] = s;
    gradient[1] = -slope * (log_x - theta[2]);
    gradient[2] = slope * theta[1];
    gradient[3] = complement;
  }
  return theta[3] + height * s;
}

double sum_of_squares(const double theta[4], const double* log_x, const Standards& s) {
  double sum = 0;
  for (uint32_t i = 0; i < s.count; ++i) {
    const double r = s.y[i] - logistic(theta, log_x[i], nullptr);
    sum += r * r;
  }
  return sum;
}

// Starting values: asymptotes a little beyond the signals at the ends of the concentration range, and b,
// γ from the straight line ln((a − y) / (y − d)) = b (ln x − γ) through the standards.
void logistic_start(const Standards& s, const double* log_x, const double* means, uint32_t groups,
                    double theta[4]) {
  double lowest = s.y[0], highest = s.y[0];
  for (uint32_t i = 1; i < s.count; ++i) {
    lowest = s.y[i] < lowest ? s.y[i] : lowest;
    highest = s.y[i] > highest ? s.y[i] : highest;
  }
  const double margin = kAsymptoteMargin * (highest - lowest);
  const bool rising = means[groups - 1] > means[0];
  theta[0] = rising ? lowest - margin : highest + margin;
  theta[3] = rising ? highest + margin : lowest - margin;

  double sum_l = 0, sum_z = 0;
  for (uint32_t i = 0; i < s.count; ++i) {
    sum_l += log_x[i];
    sum_z += natural_log((theta[0] - s.y[i]) / (s.y[i] - theta[3]));
  }
  const double mean_l = sum_l / s.count, mean_z = sum_z / s.count;
  double sll = 0, slz = 0;
  for (uint32_t i = 0; i < s.count; ++i) {
    const double dl = log_x[i] - mean_l;
    sll += dl * dl;
    slz += dl * (natural_log((theta[0] - s.y[i]) / (s.y[i] - theta[3])) - mean_z);
  }
  const double b = slz / sll;
  theta[1] = b > 0 && finite(b) ? b : 1.0;
  theta[2] = b > 0 && finite(b) ? mean_l - mean_z / b : mean_l;
}

// Solves the symmetric positive definite 4 × 4 system m · δ = g by Cholesky factorisation; false when m is
// not positive definite in floating point.
bool solve4(double m[4][4], const double g[4], double delta[4]) {
  for (int j = 0; j < 4; ++j) {
    double pivot = m[j][j];
    for (int k = 0; k < j; ++k) pivot -= m[j][k] * m[j][k];
    if (!(pivot > 0)) return false;
    m[j][j] = __builtin_sqrt(pivot);
    for (int i = j + 1; i < 4; ++i) {
      double v = m[i][j];
      for (int k = 0; k < j; ++k) v -= m[i][k] * m[j][k];
      m[i][j] = v / m[j][j];
    }
  }
  double w[4];
  for (int i = 0; i < 4; ++i) {
    double v = g[i];
    for (int k = 0; k < i; ++k) v -= m[i][k] * w[k];
    w[i] = v / m[i][i];
  }
  for (int i = 3; i >= 0; --i) {
    double v = w[i];
    for (int k = i + 1; k < 4; ++k) v -= m[k][i] * delta[k];
    delta[i] = v / m[i][i];
  }
  return true;
}

// Levenberg–Marquardt on θ = (a, b, ln c, d), with Marquardt's scaling of the damping by the largest
// diagonal of JᵀJ seen so far and Nielsen's update of the damping factor. Returns true when a step
// became negligible (see kStepTolerance) or the fit became exact, with θ at the minimum.
bool fit_logistic_parameters(Scratch& scratch, const Standards& s, const double* means, uint32_t groups,
                             double theta[4], uint32_t& iterations) {
  double* log_x = scratch.take<double>(s.count);
  for (uint32_t i = 0; i < s.count; ++i) log_x[i] = natural_log(s.x[i]);
  logistic_start(s, log_x, means, groups, theta);
  const double span = theta[0] > theta[3] ? theta[0] - theta[3] : theta[3] - theta[0];

  double sum = sum_of_squares(theta, log_x, s);
  double scale[4] = {0, 0, 0, 0};
  double damping = kInitialDamping, growth = 2;
  bool fresh = true;
  double normal[4][4], gradient[4];
  iterations = 0;
  for (uint32_t trial = 0; trial < kMaxTrials; ++trial) {
    if (sum == 0) return true;
    if (fresh) {  // JᵀJ and Jᵀr at the current θ
      for (auto& row : normal) row[0] = row[1] = row[2] = row[3] = 0;
      gradient[0] = gradient[1] = gradient[2] = gradient[3] = 0;
      for (uint32_t i = 0; i < s.count; ++i) {
        double j[4];
        const double r = s.y[i] - logistic(theta, log_x[i], j);
        for (int p = 0; p < 4; ++p) {
          gradient[p] += j[p] * r;
          for (int q = 0; q <= p; ++q) normal[p][q] += j[p] * j[q];
        }
      }
      for (int p = 0; p < 4; ++p) {
        for (int q = 0; q < p; ++q) normal[q][p] = normal[p][q];
        scale[p] = normal[p][p] > scale[p] ? normal[p][p] : scale[p];
      }
      fresh = false;
    }
    double damped[4][4], delta[4], added[4];
    for (int p = 0; p < 4; ++p) {
      added[p] = damping * (scale[p] > 0 ? scale[p] : 1.0);
      for (int q = 0; q < 4; ++q) damped[p][q] = normal[p][q];
      damped[p][p] += added[p];
    }
    const bool solved = solve4(damped, gradient, delta);
    if (solved) {
      const bool negligible = absolute(delta[0]) <= kStepTolerance * span &&
                              absolute(delta[1]) <= kStepTolerance * (1 + absolute(theta[1])) &&
                              absolute(delta[2]) <= kStepTolerance && absolute(delta[3]) <= kStepTolerance * span;
      double next[4];
      for (int p = 0; p < 4; ++p) next[p] = theta[p] + delta[p];
      const double next_sum = sum_of_squares(next, log_x, s);
      double predicted = 0;  // the decrease of the sum the linearised model promises
      for (int p = 0; p < 4; ++p) predicted += delta[p] * (added[p] * delta[p] + gradient[p]);
      const double gain = (sum - next_sum) / predicted;
      if (finite(next_sum) && next_sum < sum && gain > 0) {
        for (int p = 0; p < 4; ++p) theta[p] = next[p];
        sum = next_sum;
        ++iterations;
        fresh = true;
        const double cube = (2 * gain - 1) * (2 * gain - 1) * (2 * gain - 1);
        damping *= 1 - cube > 1.0 / 3 ? 1 - cube : 1.0 / 3;
        growth = 2;
        if (negligible) return true;
        continue;
      }
      if (negligible) return true;  // no smaller step lowers the sum any further
    }
    damping *= growth;
    growth *= 2;
    if (!finite(damping)) return false;
  }
  return false;
}

void fit_logistic(Scratch& scratch, const Standards& s, const double* means, uint32_t groups,
                  StandardCurve& curve) {
  double theta[4];
  const bool converged = fit_logistic_parameters(scratch, s, means, groups, theta, curve.iterations);
  // (a, −b, c, d) and (d, b, c, a) describe the same curve: report the one with b > 0.
  const bool flip = theta[1] < 0;
  const double c = natural_exp(theta[2]);
  const double a = flip ? theta[3] : theta[0], d = flip ? theta[0] : theta[3];
  const double b = flip ? -theta[1] : theta[1];
  if (!converged || !finite(a) || !finite(d) || !(b > 0) || !finite(b) || !(c > 0) || !finite(c) || a == d) {
    curve.status = FitStatus::kNotConverged;
    return;
  }
  curve.parameters[0] = a;
  curve.parameters[1] = b;
  curve.parameters[2] = c;
  curve.parameters[3] = d;
}

double curve_value(const StandardCurve& curve, double x) {
  const double* p = curve.parameters;
  if (curve.model != CurveModel::kLogistic) return p[0] * x + p[1];
  const double theta[4] = {p[0], p[1], natural_log(p[2]), p[3]};
  return logistic(theta, natural_log(x), nullptr);
}

}  // namespace

StandardCurve fit_standard_curve(Scratch& scratch, CurveModel model, const double* concentrations,
                                 const double* signals, uint32_t count, double* residuals) {
  StandardCurve curve{FitStatus::kFitted, model, 0, {kNaN, kNaN, kNaN, kNaN}, kNaN, kNaN, kNaN, kNaN};
  const Standards s{concentrations, signals, count};
  double* means = scratch.take<double>(count);
  uint32_t groups = 0;
  curve.status = check_standards(scratch, model, s, means, groups);
  if (curve.status == FitStatus::kFitted) {
    if (model == CurveModel::kLinear) fit_linear(s, curve.parameters);
    if (model == CurveModel::kLinearThroughOrigin) fit_linear_through_origin(s, curve.parameters);
    if (model == CurveModel::kLogistic) fit_logistic(scratch, s, means, groups, curve);
  }
  if (curve.status == FitStatus::kFitted) {
    double sum_y = 0, residual_sum = 0, total_sum = 0;
    for (uint32_t i = 0; i < count; ++i) sum_y += signals[i];
    const double mean_y = sum_y / count;
    curve.lowest_signal = curve.highest_signal = signals[0];
    for (uint32_t i = 0; i < count; ++i) {
      residuals[i] = signals[i] - curve_value(curve, concentrations[i]);
      residual_sum += residuals[i] * residuals[i];
      total_sum += (signals[i] - mean_y) * (signals[i] - mean_y);
      curve.lowest_signal = signals[i] < curve.lowest_signal ? signals[i] : curve.lowest_signal;
      curve.highest_signal = signals[i] > curve.highest_signal ? signals[i] : curve.highest_signal;
    }
    curve.residual_sum_of_squares = residual_sum;
    curve.r_squared = 1 - residual_sum / total_sum;
    if (finite(curve.r_squared) && finite(curve.parameters[0]) && finite(curve.parameters[1])) return curve;
    curve.status = FitStatus::kNotConverged;  // overflow in the sums of very large values
  }
  const FitStatus status = curve.status;
  const uint32_t iterations = curve.iterations;
  curve = StandardCurve{status, model, iterations, {kNaN, kNaN, kNaN, kNaN}, kNaN, kNaN, kNaN, kNaN};
  for (uint32_t i = 0; i < count; ++i) residuals[i] = kNaN;
  return curve;
}

double invert_standard_curve(const StandardCurve& curve, double signal, uint32_t& flags) {
  if (!finite(signal)) {
    flags = kSignalNotFinite;
    return kNaN;
  }
  flags = 0;
  if (signal < curve.lowest_signal) flags = kBelowStandards;
  if (signal > curve.highest_signal) flags = kAboveStandards;
  const double* p = curve.parameters;
  double x = kNaN;
  if (curve.model != CurveModel::kLogistic) {
    if (p[0] != 0) x = (signal - p[1]) / p[0];
  } else {
    // x = c · ((a − y) / (y − d))^(1 / b); the ratio is 0 at y = a (x = 0) and grows without end towards d.
    const double ratio = (p[0] - signal) / (signal - p[3]);
    if (ratio == 0) x = 0;
    if (ratio > 0) x = p[2] * natural_exp(natural_log(ratio) / p[1]);
  }
  if (!finite(x)) {
    flags |= kNotInvertible;
    return kNaN;
  }
  return x;
}

}  // namespace engine
