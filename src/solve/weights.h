// Helpers on sequences of weights.
#pragma once

#include <vector>

namespace quorin {

// a + |b|: one step of a sum of absolute values.
double pribroji(double a, double b);
double calc_sum_abs(const std::vector<double>& values);
// Divides by the sum of absolute values when that sum is positive.
void normalize_weight(std::vector<double>& values);

}  // namespace quorin
