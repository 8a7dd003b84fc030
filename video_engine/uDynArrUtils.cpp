/*
 * Copies, multiplies and transposes the bound-carrying double arrays through their checked
 * GetValue and SetValue, so any lower bounds work. Each function checks bounds before it writes
 * anything and throws on a mismatch.
 */
#include "video_engine/uDynArrUtils.h"

#include <algorithm>

namespace uDynArrUtils {

using uMatTypes::EAssertionFailed;
using uMatTypes::ERangeError;

void CopyArr2D(const IFArr2D& Dest, const IFArr2D& Src, bool Strict) {
  if (Strict) {
    if (Dest->Lo1() != Src->Lo1() || Dest->Hi1() != Src->Hi1() || Dest->Lo2() != Src->Lo2() ||
        Dest->Hi2() != Src->Hi2())
      throw EAssertionFailed("Lim Mismatch");
  }
  // The copied range is the intersection of the bounds. Example: Dest 1..5 and Src 3..8 copy only
  // 3..5; if the ranges do not meet, lo exceeds hi and nothing is copied.
  const int32_t lo1 = std::max(Dest->Lo1(), Src->Lo1()), hi1 = std::min(Dest->Hi1(), Src->Hi1());
  const int32_t lo2 = std::max(Dest->Lo2(), Src->Lo2()), hi2 = std::min(Dest->Hi2(), Src->Hi2());
  for (int32_t i2 = lo2; i2 <= hi2; ++i2)
    for (int32_t i1 = lo1; i1 <= hi1; ++i1) Dest->SetValue(i1, i2, Src->GetValue(i1, i2));
}

void MulVec(const IFArr2D& A, const IFArr1D& x, const IFArr1D& y) {
  if (y->Lo1() != A->Lo1() || y->Hi1() != A->Hi1() || x->Lo1() != A->Lo2() || x->Hi1() != A->Hi2())
    throw ERangeError("Lim Mismatch");
  // Each row's dot product is accumulated in a double before the single write to y.
  for (int32_t i1 = A->Lo1(); i1 <= A->Hi1(); ++i1) {
    double s = 0;
    for (int32_t i2 = A->Lo2(); i2 <= A->Hi2(); ++i2) s += A->GetValue(i1, i2) * x->GetValue(i2);
    y->SetValue(i1, s);
  }
}

void TransposeInto(const IFArr2D& A, const IFArr2D& B) {
  // Checks that B has A's bounds with the two dimensions exchanged.
  if (!uDynArrays::IsTransposedLim(*A, *B)) throw ERangeError("Lim Mismatch");
  for (int32_t i2 = A->Lo2(); i2 <= A->Hi2(); ++i2)
    for (int32_t i1 = A->Lo1(); i1 <= A->Hi1(); ++i1) B->SetValue(i2, i1, A->GetValue(i1, i2));
}

}  // namespace uDynArrUtils
