// The sparse Cholesky factorisation by CHOLMOD (SuiteSparse), preferred
// where it is installed.
#include "solve/sparse_cholesky.h"

#ifdef QUORIN_HAVE_CHOLMOD

#include <Eigen/CholmodSupport>
#ifdef QUORIN_ONE_OPENMP_THREAD
#include <omp.h>
#endif

namespace quorin {
namespace {

// CHOLMOD chooses a supernodal factorisation (dense blocks through BLAS)
// where the factor is dense enough, as on grids, which is several times
// faster there than a column-by-column one.  Minimum-degree ordering: nested
// dissection orders grids with less fill but costs more than it saves.
class CholmodLdlt : public Eigen::CholmodDecomposition<SparseCholesky::Matrix, Eigen::Lower> {
 public:
  CholmodLdlt() {
#ifdef QUORIN_ONE_OPENMP_THREAD
    omp_set_max_active_levels(0);  // no parallel region gets a second thread
#endif
    cholmod().print = 0;  // failures are read from info(), never printed
    cholmod().nmethods = 1;
    cholmod().method[0].ordering = CHOLMOD_AMD;
    cholmod().postorder = 1;
  }
  // Valid after analyzePattern, before any numeric work.
  std::size_t factorNonzeros() { return static_cast<std::size_t>(cholmod().lnz); }
  // Whether the symbolic analysis succeeded: a factor too large for CHOLMOD's
  // indices or for memory leaves it without one, and factorising then fails.
  bool analysed() { return cholmod().status == CHOLMOD_OK; }
};

class CholmodCholesky final : public SparseCholesky {
 public:
  bool analyse(const Matrix& a) override {
    ldlt_.analyzePattern(a);
    if (!ldlt_.analysed()) return false;
    nonzeros_ = ldlt_.factorNonzeros();
    return true;
  }
  std::size_t factorNonzeros() const override { return nonzeros_; }
  bool factorise(const Matrix& a) override {
    ldlt_.factorize(a);
    return ldlt_.info() == Eigen::Success;
  }
  Eigen::VectorXd solve(const Eigen::VectorXd& b) const override { return ldlt_.solve(b); }

 private:
  CholmodLdlt ldlt_;
  std::size_t nonzeros_ = 0;
};

}  // namespace

std::unique_ptr<SparseCholesky> makeCholmodCholesky() { return std::make_unique<CholmodCholesky>(); }

}  // namespace quorin

#else  // built without CHOLMOD

namespace quorin {

std::unique_ptr<SparseCholesky> makeCholmodCholesky() { return nullptr; }

}  // namespace quorin

#endif
