// The diagonal of the inverse of a sparse symmetric positive definite matrix
// (a grounded Laplacian), found exactly by selected inversion of CHOLMOD's
// supernodal Cholesky factor.  Available where quorin is built with CHOLMOD
// and LAPACK; CHOLMOD stays out of this header.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace quorin {

// Whether this build has the supernodal selected inversion.
bool haveSupernodalInverse();

struct SupernodalInverseResult {
  std::vector<double> diagonal;  // (A^{-1})_ii by row
  std::vector<double> rowSums;   // (A^{-1} 1)_i by row
};

// One matrix: the symbolic analysis first (CHOLMOD's choice of ordering,
// nested dissection where it has METIS and minimum degree fills in much),
// which tells the size of the factor before any numeric work; then the
// factorisation and the inversion on the factor's own pattern, in place.
class SupernodalInverse {
 public:
  // The lower triangle of the n x n matrix, by compressed columns with
  // sorted rows.  Analyses it; analysed() tells whether that succeeded.
  SupernodalInverse(int n, const int* start, const int* rows, const double* values);
  ~SupernodalInverse();
  SupernodalInverse(const SupernodalInverse&) = delete;
  SupernodalInverse& operator=(const SupernodalInverse&) = delete;

  bool analysed() const;
  // Values the supernodal factor holds (its dense blocks, with the zeros of
  // amalgamated supernodes), and the flops of factorising it.
  double factorEntries() const;
  double factorFlops() const;
  // Factorises and inverts; false (and nothing) where either fails.
  bool invert(SupernodalInverseResult& result);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quorin
