// The singular value decomposition and the sort of its result.
#pragma once
#include "video_engine/uDynArrays.h"

namespace uDynLinAlg {

using uDynArrays::IFArr1D;
using uDynArrays::IFArr2D;

// Golub-Reinsch decomposition A = U diag(W) V^T of an m x n matrix with m >= n (A is not changed):
// W n values (non-negative, unsorted), U m x n (m x m with fullmat), V n x n. Raises ELimMismatch
// for m < n and EMathError when the QR steps do not converge (a NaN or infinite input).
void xsvd(double eps, double tol, const IFArr2D& A, const IFArr1D& W, const IFArr2D& U, const IFArr2D& V,
          bool withu, bool withv, bool fullmat);
// Sorts W descending and exchanges the matching columns of U and V along with it.
void SortSingularSystem(const IFArr1D& W, const IFArr2D& U, const IFArr2D& V, bool swapU, bool swapV);

}  // namespace uDynLinAlg
