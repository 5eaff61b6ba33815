// Working storage of the Laplace solver: the system of the last component
// solved.  Only the solver's translation units (and its tests) include this
// header, so only they compile Eigen.
#pragma once

#include <Eigen/Dense>

namespace quorin {

struct LaplaceSystem {
  Eigen::MatrixXd matrix;  // Laplacian in local index order (dense path only)
  Eigen::VectorXd rhs;     // flow differences in local index order
};

// Solves the full singular Laplacian system with a dense LDLT (symmetric
// pivoting) and shifts the solution to zero mean.  The reference method.
Eigen::VectorXd solveDenseLaplace(const Eigen::MatrixXd& laplacian, const Eigen::VectorXd& rhs);

// Subtracts the mean of the entries from every entry.
void shiftToZeroMean(Eigen::Ref<Eigen::VectorXd> x);

}  // namespace quorin
