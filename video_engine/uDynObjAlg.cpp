/*
 * Provides a transposed copy, a singular value decomposition that feeds the m >= n solver the
 * transpose of a wide input and sorts the result, and a pseudo-inverse built from the leading
 * sorted values.
 */
#include "video_engine/uDynObjAlg.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "video_engine/uDynArrUtils.h"
#include "video_engine/uDynLinAlg.h"

namespace uDynObjAlg {

using uDynArrays::IFArr1D;
using uDynArrays::TFArr2D;
using uDynArrays::TSVDSys;

IFArr2D TransposedCopy(const IFArr2D& A) {
  auto B = std::make_shared<TFArr2D>(A->Lo2(), A->Hi2(), A->Lo1(), A->Hi1());
  uDynArrUtils::TransposeInto(A, B);
  return B;
}

ISVDSys SVDecompose(const IFArr2D& A, bool fullmat, double eps, double tol) {
  auto S = std::make_shared<TSVDSys>(A, fullmat);
  if (A->Dim1() < A->Dim2()) {
    // A^T = V diag U^T, so the roles of the two vector sets change places.
    uDynLinAlg::xsvd(eps, tol, TransposedCopy(A), S->Values(), S->Vvectors(), S->Uvectors(), true, true, fullmat);
  } else {
    uDynLinAlg::xsvd(eps, tol, A, S->Values(), S->Uvectors(), S->Vvectors(), true, true, fullmat);
  }
  // Sorting after either branch gives descending values in both orientations, and the cut-off loop
  // in PseudoInverse depends on that order.
  uDynLinAlg::SortSingularSystem(S->Values(), S->Uvectors(), S->Vvectors(), true, true);
  return S;
}

IFArr2D PseudoInverse(const IFArr2D& A, int32_t count, double threshold, double reg) {
  const ISVDSys S = SVDecompose(A, false, 2.22044604925031e-16, 4.9406564584124654e-324);
  auto B = std::make_shared<TFArr2D>(A->Lo2(), A->Hi2(), A->Lo1(), A->Hi1());
  const IFArr1D& values = S->Values();
  // Values are read from index 1, so count is clamped to 1..Hi1; a count of 0 or below still keeps
  // the largest value if it passes the threshold.
  if (count == uMatTypes::MaxInt) count = values->Hi1();
  if (count < 1) count = 1;
  count = std::min(count, values->Hi1());
  int32_t k = 0;
  // Sorted descending: the first value not above the threshold (or a NaN) ends the inversion.
  for (int32_t i = 1; i <= count && values->GetValue(i) > threshold; ++i) {
    // Inverts in S's own array; for example, values 5, 2, 1e-9 with threshold 1e-6 and reg 0
    // become 0.2, 0.5 with k = 2.
    values->SetValue(i, 1 / (values->GetValue(i) + reg));
    k = i;
  }
  const TFArr2D& U = *S->Uvectors();
  const TFArr2D& V = *S->Vvectors();
  std::vector<double> w(size_t(k) + 1);
  for (int32_t j = 1; j <= k; ++j) w[size_t(j)] = values->GetValue(j);
  for (int32_t r = A->Lo2(); r <= A->Hi2(); ++r)
    for (int32_t c = A->Lo1(); c <= A->Hi1(); ++c) {
      double s = 0;
      // B = V diag(w) U^T over the k kept columns only.
      for (int32_t j = 1; j <= k; ++j) s += V.GetValue(r, j) * w[size_t(j)] * U.GetValue(c, j);
      B->SetValue(r, c, s);
    }
  return B;
}

}  // namespace uDynObjAlg
