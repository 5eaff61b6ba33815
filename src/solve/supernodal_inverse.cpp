// Selected inversion on CHOLMOD's supernodal factor.  With P A P^T = L L^T
// and Z = (P A P^T)^{-1}, the entries of Z on the pattern of L follow
// supernode by supernode from the last: for supernode J with diagonal block
// L_JJ and the block L_RJ below it (rows R, all in later supernodes),
//   U    = L_RJ L_JJ^{-1},
//   Z_RJ = -Z_RR U,
//   Z_JJ = (L_JJ L_JJ^T)^{-1} - U^T Z_RJ,
// where Z_RR lies on the pattern of the later supernodes, found already.
// Once J is done its block of L is no longer needed, so Z takes its place.
#include "solve/supernodal_inverse.h"

#if defined(QUORIN_HAVE_CHOLMOD) && defined(QUORIN_HAVE_LAPACK)
#define QUORIN_SUPERNODAL_INVERSE 1
#include <cholmod.h>
#ifdef QUORIN_ONE_OPENMP_THREAD
#include <omp.h>
#endif
#endif

namespace quorin {

#ifdef QUORIN_SUPERNODAL_INVERSE

extern "C" {
void dtrsm_(const char* side, const char* uplo, const char* trans, const char* diag, const int* m, const int* n,
            const double* alpha, const double* a, const int* lda, double* b, const int* ldb);
void dsymm_(const char* side, const char* uplo, const int* m, const int* n, const double* alpha, const double* a,
            const int* lda, const double* b, const int* ldb, const double* beta, double* c, const int* ldc);
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta, double* c,
            const int* ldc);
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info);
}

namespace {

// A supernode of the factor: columns [first, first + columns) and `rows`
// row indices from `pattern` on; its values, column-major with leading
// dimension `rows`, from `values` on.  The first `columns` rows are its own
// columns (the diagonal block), the rest are R.
struct Supernode {
  int first = 0;
  int columns = 0;
  int rows = 0;
  const int* pattern = nullptr;
  double* values = nullptr;
};

Supernode supernodeOf(const cholmod_factor& factor, int s) {
  const auto* super = static_cast<const int*>(factor.super);
  const auto* pi = static_cast<const int*>(factor.pi);
  const auto* px = static_cast<const int*>(factor.px);
  Supernode node;
  node.first = super[s];
  node.columns = super[s + 1] - super[s];
  node.rows = pi[s + 1] - pi[s];
  node.pattern = static_cast<const int*>(factor.s) + pi[s];
  node.values = static_cast<double*>(factor.x) + px[s];
  return node;
}

// Z_RR (lower triangle, t x t, column-major) from the supernodes already
// inverted: column b of it is column R[b] of Z, held by the supernode that
// owns that column, whose rows from R[b] on include every later row of R.
// False if one is missing (a pattern that is not closed, never expected).
bool gatherInverse(const cholmod_factor& factor, const std::vector<int>& owner, const int* r, int t,
                   std::vector<double>& zrr) {
  // Every entry of the lower triangle is written below, and BLAS reads no
  // other: the buffer is only grown, never cleared.
  const std::size_t size = static_cast<std::size_t>(t) * static_cast<std::size_t>(t);
  if (zrr.size() < size) zrr.resize(size);
  for (int b = 0; b < t; ++b) {
    const Supernode node = supernodeOf(factor, owner[static_cast<std::size_t>(r[b])]);
    const int column = r[b] - node.first;
    const double* z = node.values + static_cast<std::ptrdiff_t>(column) * node.rows;
    double* out = zrr.data() + static_cast<std::ptrdiff_t>(b) * t;
    int p = column;
    for (int a = b; a < t; ++a) {
      while (p < node.rows && node.pattern[p] < r[a]) ++p;
      if (p == node.rows || node.pattern[p] != r[a]) return false;
      out[a] = z[p];
    }
  }
  return true;
}

// Replaces supernode J's block of L by the same block of Z.
bool invertSupernode(const cholmod_factor& factor, const std::vector<int>& owner, int s, std::vector<double>& zrr,
                     std::vector<double>& zrj) {
  const Supernode node = supernodeOf(factor, s);
  const int cols = node.columns;
  const int ld = node.rows;
  const int t = node.rows - node.columns;
  double* diagonal = node.values;
  double* below = node.values + cols;
  const double one = 1.0;
  const double minusOne = -1.0;
  const double zero = 0.0;
  if (t > 0) {
    dtrsm_("R", "L", "N", "N", &t, &cols, &one, diagonal, &ld, below, &ld);  // U in place of L_RJ
    if (!gatherInverse(factor, owner, node.pattern + cols, t, zrr)) return false;
    const std::size_t size = static_cast<std::size_t>(t) * static_cast<std::size_t>(cols);
    if (zrj.size() < size) zrj.resize(size);
    dsymm_("L", "L", &t, &cols, &minusOne, zrr.data(), &t, below, &ld, &zero, zrj.data(), &t);
  }
  int info = 0;
  dpotri_("L", &cols, diagonal, &ld, &info);
  if (info != 0) return false;
  if (t > 0) {
    dgemm_("T", "N", &cols, &cols, &t, &minusOne, below, &ld, zrj.data(), &t, &one, diagonal, &ld);
    for (int c = 0; c < cols; ++c)
      for (int a = 0; a < t; ++a)
        below[static_cast<std::ptrdiff_t>(c) * ld + a] = zrj[static_cast<std::size_t>(c) * t + a];
  }
  return true;
}

}  // namespace

struct SupernodalInverse::State {
  cholmod_common common{};
  cholmod_sparse matrix{};
  cholmod_factor* factor = nullptr;
  bool started = false;

  ~State() {
    if (!started) return;
    if (factor != nullptr) cholmod_free_factor(&factor, &common);
    cholmod_finish(&common);
  }
};

bool haveSupernodalInverse() { return true; }

SupernodalInverse::SupernodalInverse(int n, const int* start, const int* rows, const double* values)
    : state_(std::make_unique<State>()) {
#ifdef QUORIN_ONE_OPENMP_THREAD
  omp_set_max_active_levels(0);  // no parallel region gets a second thread
#endif
  State& s = *state_;
  cholmod_start(&s.common);
  s.started = true;
  s.common.print = 0;  // failures are read from the status, never printed
  s.common.supernodal = CHOLMOD_SUPERNODAL;
  cholmod_sparse& a = s.matrix;
  a.nrow = static_cast<std::size_t>(n);
  a.ncol = static_cast<std::size_t>(n);
  a.nzmax = static_cast<std::size_t>(start[n]);
  a.p = const_cast<int*>(start);  // CHOLMOD only reads the matrix
  a.i = const_cast<int*>(rows);
  a.x = const_cast<double*>(values);
  a.stype = -1;
  a.itype = CHOLMOD_INT;
  a.xtype = CHOLMOD_REAL;
  a.dtype = CHOLMOD_DOUBLE;
  a.sorted = 1;
  a.packed = 1;
  s.factor = cholmod_analyze(&a, &s.common);
}

SupernodalInverse::~SupernodalInverse() = default;

bool SupernodalInverse::analysed() const {
  return state_->factor != nullptr && state_->common.status == CHOLMOD_OK && state_->factor->is_super;
}

double SupernodalInverse::factorEntries() const { return static_cast<double>(state_->factor->xsize); }

double SupernodalInverse::factorFlops() const { return state_->common.fl; }

bool SupernodalInverse::invert(SupernodalInverseResult& result) {
  State& s = *state_;
  if (!analysed() || !cholmod_factorize(&s.matrix, s.factor, &s.common) || s.common.status != CHOLMOD_OK)
    return false;
  cholmod_factor& factor = *s.factor;
  const auto n = static_cast<int>(factor.n);
  // A^{-1} 1 while the factor is still L.
  cholmod_dense* ones = cholmod_ones(factor.n, 1, CHOLMOD_REAL, &s.common);
  cholmod_dense* sums = ones == nullptr ? nullptr : cholmod_solve(CHOLMOD_A, &factor, ones, &s.common);
  cholmod_free_dense(&ones, &s.common);
  if (sums == nullptr) return false;
  const auto* sumValues = static_cast<const double*>(sums->x);
  result.rowSums.assign(sumValues, sumValues + n);
  cholmod_free_dense(&sums, &s.common);

  const auto nsuper = static_cast<int>(factor.nsuper);
  std::vector<int> owner(static_cast<std::size_t>(n));
  for (int j = 0; j < nsuper; ++j) {
    const Supernode node = supernodeOf(factor, j);
    for (int c = 0; c < node.columns; ++c) owner[static_cast<std::size_t>(node.first + c)] = j;
  }
  std::vector<double> zrr;
  std::vector<double> zrj;
  for (int j = nsuper - 1; j >= 0; --j)
    if (!invertSupernode(factor, owner, j, zrr, zrj)) return false;
  const auto* perm = static_cast<const int*>(factor.Perm);
  result.diagonal.assign(static_cast<std::size_t>(n), 0.0);
  for (int j = 0; j < nsuper; ++j) {
    const Supernode node = supernodeOf(factor, j);
    for (int c = 0; c < node.columns; ++c)
      result.diagonal[static_cast<std::size_t>(perm[node.first + c])] =
          node.values[static_cast<std::ptrdiff_t>(c) * node.rows + c];
  }
  return true;
}

#else

struct SupernodalInverse::State {};

bool haveSupernodalInverse() { return false; }

SupernodalInverse::SupernodalInverse(int, const int*, const int*, const double*) {}
SupernodalInverse::~SupernodalInverse() = default;
bool SupernodalInverse::analysed() const { return false; }
double SupernodalInverse::factorEntries() const { return 0.0; }
double SupernodalInverse::factorFlops() const { return 0.0; }
bool SupernodalInverse::invert(SupernodalInverseResult&) { return false; }

#endif

}  // namespace quorin
