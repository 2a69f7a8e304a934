/*
 * Tests the curve-fitting and inversion operations through their byte-record interface. Helpers
 * turn standards and samples into counted records, stage them, and call fh_op_fit or fh_op_invert
 * with an output block sized exactly to the expected result. The returned bytes are read back
 * through the Curve and Concentration views. A fitted Curve's record is itself the curve input to
 * inversion, so each inversion case first runs a fit. The tests cover agreement with a reference
 * table, exact 4PL recovery, degenerate standards that give a status with NaN reals, inversion
 * flags, and argument checks that must return 0 and leave a canary-filled output unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine_memory.h"

using engine_test::Block;
using engine_test::output_block;
using engine_test::read_f64;
using engine_test::read_u32;
using engine_test::write_f64;
using engine_test::stage;

namespace {

using fh::kLinear, fh::kLogistic;
// Shorter local names for the model and status constants, held as uint32_t so they compare
// directly with the fields read from records.
constexpr uint32_t kThroughOrigin = fh::kLinearThroughOrigin;

using fh::kFitted, fh::kTooFewStandards, fh::kNotFinite, fh::kNotMonotone, fh::kNotConverged;
constexpr uint32_t kOutOfDomain = fh::kConcentrationOutOfDomain;
constexpr uint32_t kFlat = fh::kFlatSignals;

using fh::kNotInvertible, fh::kSignalNotFinite;
constexpr uint32_t kBelow = fh::kBelowStandards;
constexpr uint32_t kAbove = fh::kAboveStandards;

namespace curve_layout = fh::curve_record;
namespace concentration = fh::concentration_record;

// NaN and infinity serve both as non-finite inputs and as the expected result where no
// concentration exists; close() accepts NaN only when both sides are NaN.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Writes a 32-bit count, then each standard as an 8-byte concentration followed by an 8-byte
// signal, so n standards take 4 + 16·n bytes (52 for three). Only x's size is written, so y must
// be at least as long.
std::vector<uint8_t> standards_record(const std::vector<double>& x, const std::vector<double>& y) {
  std::vector<uint8_t> bytes;
  engine_test::write_u32(bytes, static_cast<uint32_t>(x.size()));
  for (size_t k = 0; k < x.size(); ++k) {
    write_f64(bytes, x[k]);
    write_f64(bytes, y[k]);
  }
  return bytes;
}

// Writes a 32-bit count, then one 8-byte signal per sample: 4 + 8·n bytes, 20 for two samples.
std::vector<uint8_t> samples_record(const std::vector<double>& signals) {
  std::vector<uint8_t> bytes;
  engine_test::write_u32(bytes, static_cast<uint32_t>(signals.size()));
  for (double signal : signals) write_f64(bytes, signal);
  return bytes;
}

// A view over a returned curve record; each accessor reads a fixed field offset, so its value is
// meaningful only when the record was written in full.
struct Curve {
  std::vector<uint8_t> record;  // as returned, empty after a 0 return
  uint32_t status() const { return read_u32(record.data() + curve_layout::kStatus); }
  uint32_t model() const { return read_u32(record.data() + curve_layout::kModel); }
  uint32_t count() const { return read_u32(record.data() + curve_layout::kCount); }
  uint32_t iterations() const { return read_u32(record.data() + curve_layout::kIterations); }
  // The four parameters lie 8 bytes apart from kParameters; for the linear models index 0 is the
  // slope and index 1 the intercept, as line() and the flat line below show.
  double parameter(int p) const { return read_f64(record.data() + curve_layout::kParameters + 8 * p); }
  double r_squared() const { return read_f64(record.data() + curve_layout::kRSquared); }
  double lowest_signal() const { return read_f64(record.data() + curve_layout::kLowestSignal); }
  double highest_signal() const { return read_f64(record.data() + curve_layout::kHighestSignal); }
  double residual_sum_of_squares() const { return read_f64(record.data() + curve_layout::kResidualSumOfSquares); }
  // Residual k follows the header, one 8-byte real per standard, in the order the standards were
  // given.
  double residual(uint32_t k) const {
    return read_f64(record.data() + curve_layout::kHeaderBytes + curve_layout::kResidualBytes * k);
  }
};

// fh_op_fit with exactly the capacity the result needs.
Curve fit(uint32_t model, const std::vector<double>& x, const std::vector<double>& y) {
  // The operation takes the staged standards and the output block as offsets and sizes.
  Block standards = stage(standards_record(x, y));
  // Exactly the header plus one residual per standard; a capacity one byte short makes the
  // operation return 0, as the argument test shows with 103 for three standards.
  const auto capacity = static_cast<uint32_t>(curve_layout::kHeaderBytes + curve_layout::kResidualBytes * x.size());
  Block out = output_block(capacity);
  const uint32_t written = fh_op_fit(standards.offset(), standards.size(), model, out.offset(), capacity);
  EXPECT_EQ(written, capacity);
  return Curve{std::vector<uint8_t>(out.data(), out.data() + written)};
}

// One decoded sample result; the record's reserved field is checked in invert and not kept.
struct Concentration {
  double value;
  uint32_t flags;
};

// Inverts signals through a curve record exactly as fit returned it, residuals included, and
// decodes one Concentration per signal.
std::vector<Concentration> invert(const Curve& curve, const std::vector<double>& signals) {
  Block record = stage(curve.record);
  Block samples = stage(samples_record(signals));
  // Room for a 32-bit count and one fixed-size record per signal; the argument test pins this at 4
  // + 16·2 = 36 bytes for two samples.
  const auto capacity = engine_test::list_length(static_cast<uint32_t>(signals.size()), concentration::kBytes);
  Block out = output_block(capacity);
  const uint32_t written =
      fh_op_invert(record.offset(), record.size(), samples.offset(), samples.size(), out.offset(), capacity);
  EXPECT_EQ(written, capacity);
  std::vector<Concentration> concentrations;
  // Stops on a short write, so the decoding below never reads past what the operation wrote.
  if (written != capacity) return concentrations;
  // The output repeats the sample count in its first 4 bytes.
  EXPECT_EQ(read_u32(out.data()), signals.size());
  for (size_t k = 0; k < signals.size(); ++k) {
    // Record k starts where a list of k records would end, just after the count and the k earlier
    // records.
    const uint8_t* r = out.data() + engine_test::list_length(static_cast<uint32_t>(k), concentration::kBytes);
    EXPECT_EQ(read_u32(r + concentration::kReserved), 0u) << "reserved bytes of sample " << k;
    concentrations.push_back({read_f64(r + concentration::kConcentration), read_u32(r + concentration::kFlags)});
  }
  return concentrations;
}

// Equal to `expected` within `relative` of its size, or both NaN.
::testing::AssertionResult close(double actual, double expected, double relative) {
  // The tolerance scales with the expected value, so an expected 0 demands an exact 0. An expected
  // NaN with a finite actual fails, because the difference is NaN and the comparison is false.
  if (std::isnan(expected) && std::isnan(actual)) return ::testing::AssertionSuccess();
  if (std::abs(actual - expected) <= relative * std::abs(expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual << " differs from " << expected << " by "
                                       << std::abs(actual - expected) / std::abs(expected) << " relative";
}

// One reference case: standards, the four expected parameters (NaN where the model uses fewer),
// R², one residual per standard, and samples with their expected concentrations and flags.
struct Fact {
  const char* name;
  uint32_t model;
  std::vector<double> concentrations, signals;
  std::vector<double> parameters;
  double r_squared;
  std::vector<double> residuals;
  std::vector<double> samples, sample_concentrations;
  // Raw flag bits per sample; in the table the NaN concentrations go with 5 and 6, the finite ones
  // with 0, 1 and 2.
  std::vector<uint32_t> sample_flags;
};

// Standard series with reference fits from SciPy's curve_fit and NumPy's lstsq, made by
// curve_fit_facts.py (see there); the ELISA and dot-blot series are made up in the style of real ones,
// the generated ones are known curves with normal noise.
const std::vector<Fact>& facts() {
  // Built on first use and returned by reference. The sample signals include values inside the
  // standards, beyond the lowest and highest ones, and past the 4PL asymptotes.
  static const std::vector<Fact> table = {
    {"ELISA standards, 4PL", 2,
     {1000.0, 1000.0, 500.0, 500.0, 250.0, 250.0, 125.0, 125.0, 62.5, 62.5, 31.25, 31.25, 15.625, 15.625, 7.8125, 7.8125},
     {2.912, 2.874, 2.385, 2.431, 1.642, 1.598, 0.951, 0.987, 0.528, 0.541, 0.297, 0.285, 0.171, 0.18, 0.112, 0.106},
     {0.09218290185634653, 1.2846250641925263, 280.689205250635, 3.4579346524138406}, 0.9993962263130514,
     {0.0044983772954392265, -0.033501622704560585, 0.012972749438140418, 0.05897274943814068, -0.008131001369111157, -0.052131001369110974, -0.0206833614524099, 0.015316638547590133, 0.009061360776945193, 0.022061360776945205, 0.015491862232062392, 0.0034918622320623816, -0.001562094890468907, 0.007437905109531073, -0.013647892402711123, -0.01964789240271113},
     {0.05, 0.2, 0.75, 1.9, 2.7, 2.95, 3.5},
     {kNaN, 19.766978593925092, 93.29327008417356, 315.14966202938825, 734.4638962639145, 1077.035532867038, kNaN},
     {5, 0, 0, 0, 0, 2, 6}},
    {"ELISA standards up to 125 pg/mL, linear", 0,
     {125.0, 125.0, 62.5, 62.5, 31.25, 31.25, 15.625, 15.625, 7.8125, 7.8125},
     {0.951, 0.987, 0.528, 0.541, 0.297, 0.285, 0.171, 0.18, 0.112, 0.106},
     {0.007324043010752685, 0.061041666666666695, kNaN, kNaN}, 0.9983154442904156,
     {-0.02554704301075228, 0.010452956989247753, 0.009205645161290521, 0.022205645161290533, 0.007081989247311904, -0.004918010752688107, -0.004479838709677386, 0.004520161290322594, -0.0062607526881720416, -0.012260752688172047},
     {0.05, 0.3, 0.9, 1.2},
     {-1.5075917291113712, 32.62656062812714, 114.54852628549958, 155.5095091141858},
     {1, 0, 0, 2}},
    {"competitive ELISA, falling 4PL", 2,
     {0.1, 0.316, 1.0, 3.16, 10.0, 31.6, 100.0},
     {1.852, 1.791, 1.563, 1.104, 0.598, 0.318, 0.214},
     {1.8866340254138518, 1.1191943591507154, 3.6957633459416237, 0.17402782518651022}, 0.9999704613117911,
     {-0.005018726379077076, 0.007046291653295178, -0.0016478700485502706, -0.0011869394151540202, 0.0007567511298832708, 0.001759453632197594, -0.001708960719933622},
     {0.1, 0.25, 0.9, 1.5, 1.86, 2.5},
     {kNaN, 57.412287113454575, 4.861279617190913, 1.2287749466763118, 0.09081160802929317, kNaN},
     {5, 0, 0, 0, 2, 6}},
    {"dot blot, 4PL", 2,
     {0.5, 1.0, 2.0, 4.0, 8.0, 16.0, 32.0, 64.0},
     {6.2, 11.8, 22.5, 41.7, 70.3, 104.9, 131.6, 146.2},
     {3.0441821847396744, 1.2444464661658996, 9.955572591141024, 160.85817479251625}, 0.9998820712991767,
     {-0.5690952139733154, 0.2067687156221787, 0.5994482479620444, 0.2614767384547463, -0.979727239505678, 0.30802971755935005, 0.653451007656372, -0.48035213057352166},
     {3.0, 30.0, 90.0, 140.0, 150.0},
     {kNaN, 2.797035203972591, 11.735743380006635, 45.167646967492075, 80.76990125262218},
     {5, 0, 0, 0, 2}},
    {"dot blot up to 8 ng, linear", 0,
     {0.5, 1.0, 2.0, 4.0, 8.0},
     {6.2, 11.8, 22.5, 41.7, 70.3},
     {8.504032258064516, 4.1374999999999975, kNaN, kNaN}, 0.9913734973573365,
     {-2.1895161290322553, -0.8415322580645128, 1.3544354838709722, 3.546370967741943, -1.8697580645161338},
     {2.0, 30.0, 60.0, 80.0},
     {-0.25135135135135106, 3.041204362256994, 6.568942626837364, 8.92076813655761},
     {1, 0, 0, 2}},
    {"dot blot up to 8 ng, through the origin", 1,
     {0.5, 1.0, 2.0, 4.0, 8.0},
     {6.2, 11.8, 22.5, 41.7, 70.3},
     {9.256304985337243, 0.0, kNaN, kNaN}, 0.9776096725196298,
     {1.5718475073313787, 2.5436950146627577, 3.987390029325514, 4.674780058651031, -3.750439882697947},
     {-1.0, 30.0, 75.0},
     {-0.10803446964896718, 3.2410340894690153, 8.10258522367254},
     {1, 0, 2}},
    {"generated rising 4PL", 2,
     {10.0, 10.0, 10.0, 20.0, 20.0, 20.0, 40.0, 40.0, 40.0, 80.0, 80.0, 80.0, 160.0, 160.0, 160.0, 320.0, 320.0, 320.0, 640.0, 640.0, 640.0, 1280.0, 1280.0, 1280.0},
     {0.14547706653503942, 0.15536357266582687, 0.1819732941282288, 0.275702416990371, 0.29669647363876117, 0.3023306220165979, 0.4793588156207138, 0.5285707191645502, 0.4963164704360066, 0.9279754271632986, 0.9006675062761142, 0.8753139388336243, 1.3927965053078244, 1.3930663078768566, 1.3953571116916872, 1.9042247966653032, 1.8870164671258614, 1.9095723376128357, 2.2367356087160535, 2.22049638476313, 2.193563048748897, 2.3900930059772145, 2.4253995495284593, 2.435123371669091},
     {0.07149460135356507, 1.2114059139824105, 144.4833112415677, 2.5809401506703495}, 0.9995279262091593,
     {-0.021035174618503932, -0.011148668487716479, 0.015461052974685446, -0.005377546829846924, 0.015616509818543234, 0.021250658196379946, -0.029410684681476562, 0.01980121886235986, -0.012453029866183796, 0.032753429286151436, 0.005445508398967069, -0.019908059043522885, -0.010848724996329384, -0.010578922427297188, -0.008288118612466588, 0.016459725532561587, -0.0007486040068802602, 0.021807266480094123, 0.010865691988970472, -0.00537353196395296, -0.03230686797818594, -0.024106680873755337, 0.011199862677489403, 0.020923684818121124},
     {0.1, 0.5, 1.3, 2.2, 2.7},
     {3.6193387048025967, 39.1997363854639, 139.58335541515183, 597.9109946855724, kNaN},
     {1, 0, 0, 0, 6}},
    {"generated falling 4PL", 2,
     {0.01, 0.01, 0.042169650342858224, 0.042169650342858224, 0.1778279410038923, 0.1778279410038923, 0.7498942093324559, 0.7498942093324559, 3.162277660168379, 3.162277660168379, 13.33521432163324, 13.33521432163324, 56.23413251903491, 56.23413251903491, 237.13737056616552, 237.13737056616552, 1000.0, 1000.0},
     {93.27653176963744, 95.11479254752777, 93.98089860405928, 93.96825003603146, 90.04460560525011, 86.74005238588134, 75.27305169065231, 73.90745338473742, 49.208475460621415, 50.28995954932261, 27.443913150101363, 25.86690754871159, 12.616632212350645, 14.58421385555092, 7.87320074500921, 7.876038691642255, 5.4940459235287396, 4.7134485936906305},
     {95.98501416670534, 0.8130964670185098, 3.1479573420688682, 4.9972989543430675}, 0.9992199404436556,
     {-1.8693691586242522, -0.031108380733925856, 0.6455714070362575, 0.6329228390084438, 2.079034469592017, -1.2255187497767537, 0.8973803524199724, -0.46821795349491424, -1.198734671664532, -0.11725058296333657, 0.9586522375213029, -0.6183533638684686, -0.34629974076709047, 1.6212819024331857, 0.24513654529037154, 0.2479744919234168, -0.33625214236928525, -1.1168494722073943},
     {2.0, 10.0, 50.0, 90.0, 99.0},
     {kNaN, 104.03564928327225, 3.232676234136583, 0.12044000133922428, kNaN},
     {5, 0, 0, 0, 6}},
    {"generated line", 0,
     {0.0, 0.0, 0.0, 5.0, 5.0, 5.0, 10.0, 10.0, 10.0, 20.0, 20.0, 20.0, 40.0, 40.0, 40.0, 80.0, 80.0, 80.0},
     {3.981009962804678, 3.3707450213169423, 2.6680227877971974, 11.591806514518053, 11.084302984128595, 12.614910632786628, 21.45154632039072, 21.40227523205239, 21.92242439433289, 41.058523177494386, 39.27857374737934, 41.84011727246114, 77.47852351527197, 80.58769928684347, 79.57245448927988, 154.72252438549333, 156.17439722990463, 155.11662916953395},
     {1.9079484195630654, 2.7066928348313715, kNaN, kNaN}, 0.9997159890734897,
     {1.2743171279733065, 0.6640521864855709, -0.03867004703417409, -0.654628418128647, -1.1621319485181054, 0.36847570013992836, -0.33463071007130907, -0.3839017984096387, 0.13624736387086145, 0.19286195140170292, -1.587087478713343, 0.9744560463684593, -1.546106102082021, 1.5630696694894795, 0.5478248719258829, -0.620042014383273, 0.831830830028025, -0.22593723034265167},
     {1.0, 50.0, 160.0},
     {-0.8945172821926796, 24.78751871919009, 82.4410689263759},
     {1, 0, 2}},
    {"generated line, through the origin", 1,
     {0.0, 0.0, 0.0, 5.0, 5.0, 5.0, 10.0, 10.0, 10.0, 20.0, 20.0, 20.0, 40.0, 40.0, 40.0, 80.0, 80.0, 80.0},
     {3.981009962804678, 3.3707450213169423, 2.6680227877971974, 11.591806514518053, 11.084302984128595, 12.614910632786628, 21.45154632039072, 21.40227523205239, 21.92242439433289, 41.058523177494386, 39.27857374737934, 41.84011727246114, 77.47852351527197, 80.58769928684347, 79.57245448927988, 154.72252438549333, 156.17439722990463, 155.11662916953395},
     {1.9571610165599995, 0.0, kNaN, kNaN}, 0.9982999403781908,
     {3.981009962804678, 3.3707450213169423, 2.6680227877971974, 1.8060014317180553, 1.2984979013285969, 2.8291055499866307, 1.8799361547907232, 1.8306650664523936, 2.3508142287328937, 1.915302846294395, 0.13535341617934904, 2.6968969412611514, -0.8079171471280091, 2.3012586244434914, 1.2860138268798949, -1.8503569393066357, -0.39848409489533765, -1.4562521552660144},
     {50.0, 200.0},
     {25.5472082148266, 102.1888328593064},
     {0, 2}},
  };
  return table;
}

// For each reference series, fits the standards, checks the header fields and reals against the
// table, then feeds the fitted record into inversion and checks each sample.
TEST(EngineCurveFit, AgreesWithSciPyOnStandardSeries) {
  for (const Fact& fact : facts()) {
    SCOPED_TRACE(fact.name);
    const Curve curve = fit(fact.model, fact.concentrations, fact.signals);
    // ASSERT returns from the whole test body, so one failed fit also skips every later series.
    ASSERT_EQ(curve.status(), kFitted);
    EXPECT_EQ(curve.model(), fact.model);
    EXPECT_EQ(curve.count(), fact.concentrations.size());
    // Parameters must agree within a relative 1e-6. The linear models' NaN entries pass only if
    // the curve also holds NaN, and the through-origin intercept must be exactly 0.
    for (int p = 0; p < 4; ++p) EXPECT_TRUE(close(curve.parameter(p), fact.parameters[p], 1e-6)) << "parameter " << p;
    EXPECT_TRUE(close(curve.r_squared(), fact.r_squared, 1e-9));
    double span = 0, sum_of_squares = 0;
    // The span is the largest distance of any signal from the first, used as an absolute scale for
    // residuals. For the ELISA 4PL it is 2.912 − 0.106 = 2.806, so residuals must agree within
    // about 2.8e-6.
    for (double signal : fact.signals) span = std::max(span, std::abs(signal - fact.signals[0]));
    for (size_t k = 0; k < fact.residuals.size(); ++k) {
      EXPECT_NEAR(curve.residual(static_cast<uint32_t>(k)), fact.residuals[k], 1e-6 * span) << "standard " << k;
      sum_of_squares += fact.residuals[k] * fact.residuals[k];
    }
    // The expected sum is rebuilt from the reference residuals, so this checks the record's total
    // against the same residuals compared above.
    EXPECT_TRUE(close(curve.residual_sum_of_squares(), sum_of_squares, 1e-6));
    // The lowest and highest signals must equal the input extremes exactly, with no rounding
    // allowed.
    EXPECT_EQ(curve.lowest_signal(), *std::min_element(fact.signals.begin(), fact.signals.end()));
    EXPECT_EQ(curve.highest_signal(), *std::max_element(fact.signals.begin(), fact.signals.end()));
    // Only the 4PL must report at least one iteration; the linear models' iteration count is not
    // checked.
    if (fact.model == kLogistic) EXPECT_GT(curve.iterations(), 0u);

    // The curve record goes to inversion unchanged, header and residuals together.
    const std::vector<Concentration> found = invert(curve, fact.samples);
    ASSERT_EQ(found.size(), fact.samples.size());
    for (size_t k = 0; k < found.size(); ++k) {
      EXPECT_TRUE(close(found[k].value, fact.sample_concentrations[k], 1e-6)) << "sample " << fact.samples[k];
      EXPECT_EQ(found[k].flags, fact.sample_flags[k]) << "sample " << fact.samples[k];
    }
  }
}

// Fits noise-free 4PL signals and requires the known parameters back to about 1e-9.
TEST(EngineCurveFit, RecoversKnownLogisticCurvesFromExactSignals) {
  struct Known {
    double a, b, c, d, first_concentration;
  };
  // Rising and falling, steep and shallow, the midpoint anywhere from 1e-3 to 1e6, a negative asymptote.
  const Known curves[] = {
      {0.05, 1, 100, 3, 0.1},   {3, 1, 100, 0.05, 0.1},    {0, 4, 10, 1, 0.1},  {0, 0.5, 10, 1, 0.1},
      {100, 2, 1e-3, 5, 1e-5},  {0.2, 1.5, 1e6, 2, 1e3},  {1, 0.3, 5, 2, 0.1}, {-5, 1, 50, 5, 0.1},
  };
  for (const Known& known : curves) {
    SCOPED_TRACE(::testing::Message() << "a " << known.a << " b " << known.b << " c " << known.c << " d " << known.d);
    std::vector<double> x, y;
    // Ten concentrations, each three times the last, so every series spans 3^9 = 19683-fold. From
    // 0.1 that reaches 1968.3, enclosing c = 100; from 1e-5 it reaches about 0.197, enclosing c =
    // 1e-3.
    for (int k = 0; k < 10; ++k) {
      x.push_back(known.first_concentration * std::pow(3.0, k));
      // The 4PL form under test: y is a at zero concentration, (a + d)/2 at x = c, and tends to d
      // as x grows. With a > d the curve falls.
      y.push_back(known.d + (known.a - known.d) / (1 + std::pow(x.back() / known.c, known.b)));
    }
    const Curve curve = fit(kLogistic, x, y);
    ASSERT_EQ(curve.status(), kFitted);
    const double span = std::abs(known.a - known.d);
    // The asymptotes are compared absolutely, scaled by |a − d|, since a may be 0, where a
    // relative test would demand an exact match; b and c are compared relatively.
    EXPECT_NEAR(curve.parameter(0), known.a, 1e-9 * span);
    EXPECT_TRUE(close(curve.parameter(1), known.b, 1e-9));
    EXPECT_TRUE(close(curve.parameter(2), known.c, 1e-9));
    EXPECT_NEAR(curve.parameter(3), known.d, 1e-9 * span);
    // Exact signals leave essentially no residual, so R² must be 1 within 1e-12.
    EXPECT_NEAR(curve.r_squared(), 1.0, 1e-12);
  }
}

// Each case must still fill the whole record with the given status; when the status is not fitted,
// every real from byte 16 on must be NaN.
TEST(EngineCurveFit, DegenerateStandardsGiveAStatusAndNoNumbers) {
  struct Case {
    const char* name;
    uint32_t model;
    std::vector<double> x, y;
    uint32_t status;
  };
  // These cases pin the rules. Linear needs two distinct concentrations and the 4PL four. Through
  // the origin needs a nonzero one and more than one standard. Zero suits the lines but not the
  // 4PL. Non-finite wins over out-of-domain. Flatness is judged on mean signal per concentration.
  // A plateau falling back by 0.2 of a 1.9 span (about 10.5 %) is rejected, while 0.18 (about 9.5
  // %) passes.
  const Case cases[] = {
      {"no standards", kLinear, {}, {}, kTooFewStandards},
      {"one standard, linear", kLinear, {5}, {1}, kTooFewStandards},
      {"one concentration, linear", kLinear, {5, 5, 5}, {1, 2, 3}, kTooFewStandards},
      {"only blanks, through the origin", kThroughOrigin, {0, 0}, {1, 2}, kTooFewStandards},
      {"one standard, through the origin", kThroughOrigin, {2}, {3}, kTooFewStandards},
      {"three concentrations in duplicate, 4PL", kLogistic, {1, 1, 2, 2, 4, 4}, {0.1, 0.2, 0.5, 0.6, 1, 1.1},
       kTooFewStandards},
      {"NaN concentration", kLinear, {1, kNaN, 3}, {1, 2, 3}, kNotFinite},
      {"infinite signal", kThroughOrigin, {1, 2, 3}, {1, kInf, 3}, kNotFinite},
      {"infinite concentration before the domain", kLogistic, {0, 1, 2, -kInf}, {1, 2, 3, 4}, kNotFinite},
      {"negative concentration, linear", kLinear, {-1, 1, 2}, {0, 1, 2}, kOutOfDomain},
      {"negative concentration, through the origin", kThroughOrigin, {1, -1}, {1, 1}, kOutOfDomain},
      {"zero concentration, 4PL", kLogistic, {0, 1, 2, 4, 8}, {0.1, 0.2, 0.5, 1, 2}, kOutOfDomain},
      {"all signals equal, linear", kLinear, {1, 2, 3}, {5, 5, 5}, kFlat},
      {"all signals equal, through the origin", kThroughOrigin, {1, 2}, {5, 5}, kFlat},
      {"all signals equal, 4PL", kLogistic, {1, 2, 4, 8}, {2, 2, 2, 2}, kFlat},
      {"equal mean signal per concentration, 4PL", kLogistic, {1, 1, 2, 2, 4, 4, 8, 8}, {1, 3, 3, 1, 2, 2, 0, 4},
       kFlat},
      {"hook: rises, then falls, 4PL", kLogistic, {1, 2, 4, 8, 16, 32}, {0.1, 0.5, 1.5, 2.5, 1.8, 1.0}, kNotMonotone},
      {"ends where it began, 4PL", kLogistic, {1, 2, 4, 8}, {0.1, 1, 1, 0.1}, kNotMonotone},
      {"plateau falls back by 0.2 of a 1.9 span, 4PL", kLogistic, {1, 2, 4, 8, 16, 32}, {0.1, 0.3, 1, 1.8, 2, 1.8},
       kNotMonotone},
      {"straight line in log concentration has no 4PL minimum", kLogistic, {1, 2, 4, 8, 16, 32, 64},
       {0, 1, 2, 3, 4, 5, 6}, kNotConverged},
      // Boundaries on the accepted side.
      {"blank and one standard through the origin", kThroughOrigin, {0, 2}, {0.1, 3}, kFitted},
      {"blank at zero concentration, linear", kLinear, {0, 1, 2}, {0.1, 1, 2}, kFitted},
      {"four concentrations for four parameters", kLogistic, {1, 2, 4, 8}, {0.1, 0.5, 1.5, 2}, kFitted},
      {"plateau falls back by 0.18 of a 1.9 span, 4PL", kLogistic, {1, 2, 4, 8, 16, 32},
       {0.1, 0.3, 1, 1.8, 2, 1.82}, kFitted},
      {"replicates in shuffled order, 4PL", kLogistic, {8, 1, 4, 2, 16, 1, 8, 2, 16, 4},
       {2.1, 0.1, 1.2, 0.45, 2.6, 0.12, 2.0, 0.5, 2.7, 1.25}, kFitted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Curve curve = fit(c.model, c.x, c.y);
    // Header of 80 bytes plus 8 per standard, whatever the status, so a caller can size the block
    // from the count alone.
    ASSERT_EQ(curve.record.size(), 80 + 8 * c.x.size());
    EXPECT_EQ(curve.status(), c.status);
    EXPECT_EQ(curve.model(), c.model);
    EXPECT_EQ(curve.count(), c.x.size());
    if (c.status == kFitted) {
      EXPECT_TRUE(std::isfinite(curve.parameter(0)) && std::isfinite(curve.r_squared()));
      continue;
    }
    // Every 8-byte slot from byte 16 on, whether parameter, statistic or residual, must read back
    // as NaN after a failed fit.
    for (uint32_t offset = 16; offset < curve.record.size(); offset += 8) {
      EXPECT_TRUE(std::isnan(read_f64(curve.record.data() + offset))) << "real at offset " << offset;
    }
  }
}

// A straight line with slope 2 and intercept 1 through standards with signals 3 … 7, and the exact 4PL
// with a = 0.05, b = 1, c = 100, d = 3 through standards with signals from about 0.3 to 2.7.
Curve line() { return fit(kLinear, {1, 2, 3}, {3, 5, 7}); }
Curve logistic_curve() {
  std::vector<double> x, y;
  for (double v : {10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0}) {
    x.push_back(v);
    y.push_back(3 + (0.05 - 3) / (1 + v / 100));
  }
  return fit(kLogistic, x, y);
}

// Inverts one signal per case and checks the concentration and the exact flag set.
TEST(EngineCurveInversion, FlagsSignalsOutsideTheStandardsAndWhereTheCurveCannotBeInverted) {
  // The means are x̄ = 2 and ȳ = 4/3, and the products of deviations, (−1)(−1/3) + 0 + (1)(−1/3),
  // sum to 0, so least squares gives a slope of 0 and an intercept of 4/3.
  const Curve flat_line = fit(kLinear, {1, 2, 3}, {1, 2, 1});  // slope exactly 0
  ASSERT_EQ(flat_line.status(), kFitted);
  ASSERT_EQ(flat_line.parameter(0), 0.0);
  const Curve logistic = logistic_curve();
  ASSERT_EQ(logistic.status(), kFitted);
  // The fitted asymptotes, not the exact 0.05 and 3, so the asymptote cases land on the fitted
  // curve's own limits.
  const double a = logistic.parameter(0), d = logistic.parameter(3);
  struct Case {
    const char* name;
    const Curve& curve;
    double signal, concentration;
    uint32_t flags;
  };
  // Flags come from the standards' signal range, inclusive at both ends, and from whether the
  // curve reaches the signal. With line()'s standards 3 to 7, the signal 2 gives (2 − 1)/2 = 0.5,
  // flagged below, and 9 gives 4, flagged above. On the 4PL, 2.9 lies past the top standard but
  // short of d: 2.95/(1 + x/100) = 0.1 gives x = 2850, flagged above only. The signal a maps to 0;
  // a signal at or past an asymptote has no concentration.
  const Case cases[] = {
      {"inside the line's standards", line(), 4, 1.5, 0},
      {"at the lowest standard (inclusive)", line(), 3, 1, 0},
      {"at the highest standard (inclusive)", line(), 7, 3, 0},
      {"below the line's standards, extrapolated", line(), 2, 0.5, kBelow},
      {"below the intercept: a negative concentration", line(), -1, -1, kBelow},
      {"above the line's standards, extrapolated", line(), 9, 4, kAbove},
      {"a flat line inside its standards", flat_line, 1.5, kNaN, kNotInvertible},
      {"a flat line below its standards", flat_line, 0.5, kNaN, kBelow | kNotInvertible},
      {"NaN", line(), kNaN, kNaN, kSignalNotFinite},
      {"infinite", line(), kInf, kNaN, kSignalNotFinite},
      {"minus infinity on the 4PL", logistic, -kInf, kNaN, kSignalNotFinite},
      {"the 4PL's midpoint", logistic, (a + d) / 2, 100, 0},
      {"the 4PL's zero-concentration asymptote", logistic, a, 0, kBelow},
      {"beyond the zero-concentration asymptote", logistic, a - 0.01, kNaN, kBelow | kNotInvertible},
      {"the 4PL's infinite-concentration asymptote", logistic, d, kNaN, kAbove | kNotInvertible},
      {"beyond the infinite-concentration asymptote", logistic, d + 1, kNaN, kAbove | kNotInvertible},
      {"between the top standard and the asymptote", logistic, 2.9, 100 * (3 - 0.05 - 0.1) / 0.1, kAbove},
  };
  // Each signal is inverted alone, so a case's flags depend only on its own value.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Concentration> found = invert(c.curve, {c.signal});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(close(found[0].value, c.concentration, 1e-9));
    EXPECT_EQ(found[0].flags, c.flags);
  }
  // An empty sample list still yields the 4-byte count and no records, which decodes to an empty
  // result.
  EXPECT_TRUE(invert(line(), {}).empty());
}

// Spoils one argument of a valid call at a time; each must return 0 and leave the canary-filled
// output unchanged.
TEST(EngineCurveFit, InvalidArgumentsWriteNothing) {
  Block standards = stage(standards_record({1, 2, 3}, {3, 5, 7}));
  const uint32_t length = standards.size();  // 4 + 16 · 3
  Block short_list = stage(standards_record({1, 2}, {3, 5}));
  // Four 0xFF bytes read as a count of 0xFFFFFFFF standards, far beyond the 4-byte length given.
  std::vector<uint8_t> huge_count(4, 0xFF);
  Block wrong_count = stage(huge_count);
  Block out = output_block(200);
  const uint32_t o = out.offset(), s = standards.offset();
  // 104 = 80 + 8·3 is the exact need for three standards. The canary fill comes after this call,
  // so its output plays no part in the checks below.
  EXPECT_EQ(fh_op_fit(s, length, kLinear, o, 104), 104u) << "the valid call the cases below spoil";
  std::memset(out.data(), engine_test::kCanary, out.size());
  struct Case {
    const char* name;
    uint32_t standards, standards_length, model, out, capacity;
  };
  // Offset 0 stands for an absent buffer. The standards length must equal 4 + 16·count exactly,
  // neither one byte more nor less, and model 3 lies past the three models 0 to 2.
  const Case cases[] = {
      {"no standards buffer", 0, length, kLinear, o, 200},
      {"no output block", s, length, kLinear, 0, 200},
      {"unknown model", s, length, 3, o, 200},
      {"length one short", s, length - 1, kLinear, o, 200},
      {"length one long", s, length + 1, kLinear, o, 200},
      {"length below the count", s, 3, kLinear, o, 200},
      {"count beyond the length", wrong_count.offset(), 4, kLinear, o, 200},
      {"length of two standards for three", s, short_list.size(), kLinear, o, 200},
      {"capacity one short of 80 + 8 · 3", s, length, kLinear, o, 103},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fh_op_fit(c.standards, c.standards_length, c.model, c.out, c.capacity), 0u) << c.name;
    // The block must still hold the canary fill intact, so even a partial write before the
    // rejection fails here.
    EXPECT_TRUE(out.untouched()) << c.name;
  }
}

// Spoils one argument of a valid inversion at a time; each must return 0 and leave the
// canary-filled output unchanged.
TEST(EngineCurveInversion, InvalidArgumentsWriteNothing) {
  Block curve = stage(line().record);
  // The straight line in log concentration ends in kNotConverged, giving a full-size record whose
  // status is a failure.
  std::vector<uint8_t> failed_record = fit(kLogistic, {1, 2, 4, 8, 16, 32, 64}, {0, 1, 2, 3, 4, 5, 6}).record;
  ASSERT_EQ(read_u32(failed_record.data()), kNotConverged);
  Block failed = stage(failed_record);
  std::vector<uint8_t> unknown_model_record = line().record;
  // Byte 4 is set to 3, the model value the fit test also treats as unknown; the rest still
  // describes a fitted line.
  unknown_model_record[4] = 3;
  Block unknown_model = stage(unknown_model_record);
  Block samples = stage(samples_record({4, 5}));
  const uint32_t samples_length = samples.size();  // 4 + 8 · 2
  Block out = output_block(100);
  const uint32_t o = out.offset(), c = curve.offset(), s = samples.offset();
  // The curve's header alone serves.
  EXPECT_EQ(fh_op_invert(c, 80, s, samples_length, o, 36), 36u);
  std::memset(out.data(), engine_test::kCanary, out.size());
  struct Case {
    const char* name;
    uint32_t curve, curve_length, samples, samples_length, out, capacity;
  };
  // The samples length must equal 4 + 8·count exactly, 20 here, so both 19 and 3 fail; a curve
  // whose status is not fitted is refused as well.
  const Case cases[] = {
      {"no curve", 0, 96, s, samples_length, o, 100},
      {"no samples", c, 96, 0, samples_length, o, 100},
      {"no output block", c, 96, s, samples_length, 0, 100},
      {"curve shorter than its header", c, 79, s, samples_length, o, 100},
      {"a curve that was not fitted", failed.offset(), failed.size(), s, samples_length, o, 100},
      {"a curve of an unknown model", unknown_model.offset(), 96, s, samples_length, o, 100},
      {"samples length one short", c, 96, s, samples_length - 1, o, 100},
      {"samples length below the count", c, 96, s, 3, o, 100},
      {"capacity one short of 4 + 16 · 2", c, 96, s, samples_length, o, 35},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(fh_op_invert(k.curve, k.curve_length, k.samples, k.samples_length, k.out, k.capacity), 0u) << k.name;
    EXPECT_TRUE(out.untouched()) << k.name;
  }
}

}  // namespace
