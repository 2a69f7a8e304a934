// The number format against the page's: the cases below are those JavaScript's toFixed and
// toExponential give, ties on the exact binary value included.
#include "number_format.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(NumberFormat, WritesWhatThePageWrites) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {12.5, "12.5"},        {3, "3"},           {0.125, "0.13"},      {-0.125, "-0.13"},   {0.375, "0.38"},
      {2.625, "2.63"},       {0.004, "0"},       {-0.004, "0"},        {1234.567, "1234.57"}, {-31700, "-31700"},
      {0, "0"},              {-0.0, "0"},        {0.0005, "5.000e-4"}, {-0.000123456, "-1.235e-4"},
      {0.0009, "9.000e-4"},  {0.003, "0"},       {0.00099996, "1.000e-3"}, {99.995, "100"},  {9.999, "10"},
      {0.001, "0"},          {0.005, "0.01"},    {1.005, "1"},         {100, "100"},        {1e-300, "1.000e-300"},
      {static_cast<double>(0.1f), "0.1"},        {static_cast<double>(31.7f), "31.7"},      {4294967040.0, "4294967040"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(cli::format_number(value), text) << value;
}

}  // namespace
