// The sparse Cholesky factorisation by Eigen's simplicial LDLT: always
// built, and the one used where CHOLMOD is not installed.
#include <Eigen/SparseCholesky>

#include "solve/sparse_cholesky.h"

namespace quorin {
namespace {

// SimplicialLDLT that reports the size of its factor after the symbolic
// analysis, before any numeric work is spent on it.
class EigenLdlt : public Eigen::SimplicialLDLT<SparseCholesky::Matrix, Eigen::Lower> {
 public:
  std::size_t factorNonzeros() const {
    std::size_t total = 0;
    for (Eigen::Index j = 0; j < m_nonZerosPerCol.size(); ++j)
      total += static_cast<std::size_t>(m_nonZerosPerCol(j));
    return total;
  }
};

class EigenCholesky final : public SparseCholesky {
 public:
  bool analyse(const Matrix& a) override {
    ldlt_.analyzePattern(a);
    return ldlt_.info() == Eigen::Success;
  }
  std::size_t factorNonzeros() const override { return ldlt_.factorNonzeros(); }
  bool factorise(const Matrix& a) override {
    ldlt_.factorize(a);
    return ldlt_.info() == Eigen::Success;
  }
  Eigen::VectorXd solve(const Eigen::VectorXd& b) const override { return ldlt_.solve(b); }

 private:
  EigenLdlt ldlt_;
};

}  // namespace

std::unique_ptr<SparseCholesky> makeEigenCholesky() { return std::make_unique<EigenCholesky>(); }

}  // namespace quorin
