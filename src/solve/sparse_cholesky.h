// A sparse Cholesky factorisation of a symmetric positive definite matrix
// (the grounded Laplacian of a component), behind one interface so that the
// solver and its tests are the same for every backend: CHOLMOD
// (cholmod_cholesky.cpp, where it is installed) and Eigen's simplicial LDLT
// (eigen_cholesky.cpp).
#pragma once

#include <cstddef>
#include <memory>

#include <Eigen/SparseCore>

#include "solve/laplace_solver.h"

namespace quorin {

class SparseCholesky {
 public:
  using Matrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;

  // The backend asked for, or null when this build has not got it.
  static std::unique_ptr<SparseCholesky> create(CholeskyBackend backend);

  virtual ~SparseCholesky() = default;
  SparseCholesky(const SparseCholesky&) = delete;
  SparseCholesky& operator=(const SparseCholesky&) = delete;

  // The symbolic analysis of `a` (its lower triangle is read): a
  // fill-reducing ordering and the factor's structure, no numeric work.
  // False when it failed (a factor too large for the backend's indices or
  // for memory).
  virtual bool analyse(const Matrix& a) = 0;
  // Nonzeros below the diagonal of the factor; valid after analyse.
  virtual std::size_t factorNonzeros() const = 0;
  // The numeric factorisation of `a`, whose pattern was analysed.  False
  // when it failed (a pivot not positive, memory).
  virtual bool factorise(const Matrix& a) = 0;
  // The solution of a x = b; valid after factorise succeeded.
  virtual Eigen::VectorXd solve(const Eigen::VectorXd& b) const = 0;

 protected:
  SparseCholesky() = default;
};

// Each backend's maker, defined in its own file; null where not built.
std::unique_ptr<SparseCholesky> makeCholmodCholesky();
std::unique_ptr<SparseCholesky> makeEigenCholesky();

}  // namespace quorin
