// Decomposition with automatic transposition, transposed copy and the Moore-Penrose pseudo-inverse.
#pragma once
#include <cstdint>

#include "video_engine/uDynArrays.h"

namespace uDynObjAlg {

using uDynArrays::IFArr2D;
using uDynArrays::ISVDSys;

// A new array with A's dimensions exchanged, holding A transposed.
IFArr2D TransposedCopy(const IFArr2D& A);
// A = U diag(Values) V^T with Values descending; a wide A is decomposed through its transpose.
ISVDSys SVDecompose(const IFArr2D& A, bool fullmat, double eps, double tol);
// A+ with the bounds (A.Lo2..A.Hi2, A.Lo1..A.Hi1) from at most count singular values (MaxInt: all)
// above threshold, each inverted as 1 / (value + reg).
IFArr2D PseudoInverse(const IFArr2D& A, int32_t count, double threshold, double reg);

}  // namespace uDynObjAlg
