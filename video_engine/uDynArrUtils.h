// Matrix-vector product, copy and transpose of the numeric arrays.
#pragma once
#include "video_engine/uDynArrays.h"

namespace uDynArrUtils {

using uDynArrays::IFArr1D;
using uDynArrays::IFArr2D;

// Strict: all bounds must match and every element is copied; otherwise only the overlap of the two
// index ranges is copied and the rest of Dest is left as it is.
void CopyArr2D(const IFArr2D& Dest, const IFArr2D& Src, bool Strict);
// y := A x; y spans A's rows and x A's columns.
void MulVec(const IFArr2D& A, const IFArr1D& x, const IFArr1D& y);
// B(i2, i1) := A(i1, i2); B must have the transposed bounds.
void TransposeInto(const IFArr2D& A, const IFArr2D& B);

}  // namespace uDynArrUtils
