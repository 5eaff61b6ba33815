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

}  // namespace quorin
