/*
 * Computes a singular value decomposition A = U diag(W) V^T of an m x n matrix with m >= n, in the
 * Golub-Reinsch manner. A Householder reduction to bidiagonal form is built in U's storage, with
 * the diagonal in W and the superdiagonal in e. The reflectors are then accumulated into V and U,
 * and implicitly shifted QR sweeps drive e to zero. Guards rebase every array to 1 for the
 * duration and restore its bounds on return or exception. SortSingularSystem orders the values in
 * descending order and moves the matching columns of U and V along with them.
 */
#include "video_engine/uDynLinAlg.h"

#include <cmath>
#include <vector>

#include "video_engine/uDynArrUtils.h"

namespace uDynLinAlg {

using uDynArrays::TFArr1D;
using uDynArrays::TFArr2D;
using uDynArrays::TRestore1D;
using uDynArrays::TRestore2D;
using uDynArrays::TSliceType;
using uMatTypes::SafeHypot;
using uMatTypes::WithSignOf;

namespace {

// QR steps allowed per singular value. Sound matrices converge in a few; a NaN or an infinite entry
// never does, and without a bound the loop would not end.
constexpr int kMaxQRSteps = 75;

// Columns a and b of M over rows 1..rows: (a, b) := (a c + b s, -a s + b c).
void RotateColumns(TFArr2D& M, int32_t rows, int32_t a, int32_t b, double c, double s) {
  // Applies one Givens rotation to two columns. Rows start at 1 because the caller's guards have
  // rebased the matrices.
  for (int32_t j = 1; j <= rows; ++j) {
    const double y = M.GetValue(j, a), z = M.GetValue(j, b);
    M.SetValue(j, a, y * c + z * s);
    M.SetValue(j, b, -y * s + z * c);
  }
}

// Exchanges a value together with the U and V columns that belong to it; a null matrix is left
// untouched.
struct SortTarget {
  TFArr1D& W;
  TFArr2D* U;
  TFArr2D* V;
  void Exchange(int32_t i, int32_t j) {
    W.Swap(i, j);
    if (U) U->Swap(i, j, TSliceType::_Col);
    if (V) V->Swap(i, j, TSliceType::_Col);
  }
};

// Hoare's quicksort, descending.
void QuickSort(SortTarget& t, int32_t lo, int32_t hi) {
  // The left scan stops at values <= pivot and the right scan at values >= pivot. Example: W =
  // (1,3,2) with pivot 3 swaps 1 and 2, then the 2..3 recursion yields (3,2,1).
  int32_t i = lo, j = hi;
  const double pivot = t.W.GetValue((lo + hi) / 2);
  do {
    while (t.W.GetValue(i) > pivot) ++i;
    while (pivot > t.W.GetValue(j)) --j;
    if (i <= j) {
      t.Exchange(i, j);
      ++i;
      --j;
    }
  } while (i <= j);
  if (lo < j) QuickSort(t, lo, j);
  if (i < hi) QuickSort(t, i, hi);
}

}  // namespace

// eps is relative and is scaled by the largest |q| + |e| before the QR phase. A Householder step
// is skipped when its squared norm is below tol. withu and withv choose whether U and V are built.
void xsvd(double eps, double tol, const IFArr2D& A, const IFArr1D& W, const IFArr2D& U, const IFArr2D& V,
          bool withu, bool withv, bool fullmat) {
  const int32_t m = A->Dim1(), n = A->Dim2();
  if (m < n) throw uMatTypes::ELimMismatch("In xsvd: Dim1 < Dim2)");
  // Rebases A, U, V and W to start at 1 until return; the loops below index from 1 accordingly.
  TRestore2D guard2({A, U, V});
  TRestore1D guard1({W});
  TFArr2D& u = *U;
  TFArr2D& v = *V;
  TFArr1D& q = *W;

  // Non-strict: U receives the overlap with A, so U must have at least A's rows and columns.
  uDynArrUtils::CopyArr2D(U, A, false);
  // Columns that accumulate the left-hand transformations.
  const int32_t mu = fullmat ? m : n;
  // e(1..n) holds the superdiagonal; e(0) is unused. During a row step e(l..n) temporarily holds
  // the scaled reflector.
  std::vector<double> e(size_t(n) + 1, 0.0);

  // Householder reduction to bidiagonal form.
  double g = 0, x = 0, s, f, h;
  int32_t l = 1;
  // Column step i zeroes column i below the diagonal; row step i zeroes row i to the right of the
  // superdiagonal. x tracks the largest |q(i)| + |e(i)|.
  for (int32_t i = 1; i <= n; ++i) {
    e[size_t(i)] = g;
    l = i + 1;
    s = 0;
    for (int32_t k = i; k <= m; ++k) s += u.GetValue(k, i) * u.GetValue(k, i);
    // A column that is already negligible gets no reflection, and its diagonal value becomes 0.
    if (s < tol) {
      g = 0;
    } else {
      f = u.GetValue(i, i);
      // g takes the sign opposite to f so that f - g cannot cancel. Example: f = 3, s = 25 gives g
      // = -5, h = -40 and u(i,i) = 8.
      g = -WithSignOf(std::sqrt(s), f);
      h = f * g - s;
      u.SetValue(i, i, f - g);
      for (int32_t j = l; j <= n; ++j) {
        s = 0;
        for (int32_t k = i; k <= m; ++k) s += u.GetValue(k, i) * u.GetValue(k, j);
        f = s / h;
        for (int32_t k = i; k <= m; ++k) u.SetValue(k, j, u.GetValue(k, j) + f * u.GetValue(k, i));
      }
    }
    q.SetValue(i, g);
    s = 0;
    for (int32_t k = l; k <= n; ++k) s += u.GetValue(i, k) * u.GetValue(i, k);
    if (s < tol) {
      g = 0;
    } else {
      f = u.GetValue(i, i + 1);
      g = -WithSignOf(std::sqrt(s), f);
      h = f * g - s;
      u.SetValue(i, i + 1, f - g);
      for (int32_t k = l; k <= n; ++k) e[size_t(k)] = u.GetValue(i, k) / h;
      for (int32_t j = l; j <= m; ++j) {
        s = 0;
        for (int32_t k = l; k <= n; ++k) s += u.GetValue(j, k) * u.GetValue(i, k);
        for (int32_t k = l; k <= n; ++k) u.SetValue(j, k, u.GetValue(j, k) + s * e[size_t(k)]);
      }
    }
    const double y = std::fabs(q.GetValue(i)) + std::fabs(e[size_t(i)]);
    if (y > x) x = y;
  }

  // Accumulation of the right-hand transformations.
  if (withv) {
    // Builds V from the row reflectors stored in u, last to first. On entry g and l carry the
    // values left by the final forward iteration; afterwards each turn takes g = e(i) and l = i.
    for (int32_t i = n; i >= 1; --i) {
      if (g != 0) {
        h = u.GetValue(i, i + 1) * g;
        for (int32_t j = l; j <= n; ++j) v.SetValue(j, i, u.GetValue(i, j) / h);
        for (int32_t j = l; j <= n; ++j) {
          s = 0;
          for (int32_t k = l; k <= n; ++k) s += u.GetValue(i, k) * v.GetValue(k, j);
          for (int32_t k = l; k <= n; ++k) v.SetValue(k, j, v.GetValue(k, j) + s * v.GetValue(k, i));
        }
      }
      for (int32_t j = l; j <= n; ++j) {
        v.SetValue(i, j, 0);
        v.SetValue(j, i, 0);
      }
      v.SetValue(i, i, 1);
      g = e[size_t(i)];
      l = i;
    }
  }

  // Accumulation of the left-hand transformations.
  if (withu) {
    // The extra columns n+1..m start as identity columns so that the full U becomes square.
    if (fullmat) {
      for (int32_t j = n + 1; j <= m; ++j) {
        for (int32_t k = 1; k <= m; ++k) u.SetValue(k, j, 0);
        u.SetValue(j, j, 1);
      }
    }
    // Left reflectors are applied backwards, overwriting the stored Householder vectors with U's
    // columns.
    for (int32_t i = n; i >= 1; --i) {
      l = i + 1;
      g = q.GetValue(i);
      for (int32_t j = l; j <= mu; ++j) u.SetValue(i, j, 0);
      if (g != 0) {
        h = u.GetValue(i, i) * g;
        for (int32_t j = l; j <= mu; ++j) {
          s = 0;
          for (int32_t k = l; k <= m; ++k) s += u.GetValue(k, i) * u.GetValue(k, j);
          f = s / h;
          for (int32_t k = i; k <= m; ++k) u.SetValue(k, j, u.GetValue(k, j) + f * u.GetValue(k, i));
        }
        // Dividing by g normalizes column i of the reflector.
        for (int32_t j = i; j <= m; ++j) u.SetValue(j, i, u.GetValue(j, i) / g);
      } else {
        for (int32_t j = i; j <= m; ++j) u.SetValue(j, i, 0);
      }
      u.SetValue(i, i, u.GetValue(i, i) + 1);
    }
  }

  // Diagonalisation of the bidiagonal form by implicitly shifted QR steps.
  eps *= x;
  // Each singular value k, from n down, gets QR steps until e(k) is negligible.
  for (int32_t k = n; k >= 1; --k) {
    for (int steps = 0;; ++steps) {
      // A bound of 76 sweeps per value; beyond that the decomposition throws instead of looping.
      if (steps > kMaxQRSteps) throw uMatTypes::EMathError("In xsvd: no convergence");
      // Splitting test; e(1) is always 0, so l = 1 ends the search.
      bool cancel = false;
      // Finds the start l of the unreduced block ending at k: the first negligible e(l) going
      // down, or a negligible q(l-1), which triggers cancellation.
      for (l = k; l >= 1; --l) {
        if (l == 1 || std::fabs(e[size_t(l)]) <= eps) break;
        if (std::fabs(q.GetValue(l - 1)) <= eps) {
          cancel = true;
          break;
        }
      }
      // A negligible q(l-1) lets rotations chase e(l..k) to zero, mixing column l-1 of U into each
      // column i.
      if (cancel) {
        double c = 0;
        s = 1;
        const int32_t l1 = l - 1;
        for (int32_t i = l; i <= k; ++i) {
          f = s * e[size_t(i)];
          e[size_t(i)] *= c;
          if (std::fabs(f) <= eps) break;
          g = q.GetValue(i);
          h = SafeHypot(f, g);
          q.SetValue(i, h);
          c = g / h;
          s = -f / h;
          if (withu) RotateColumns(u, m, l1, i, c, s);
        }
      }
      double z = q.GetValue(k);
      // l == k means e(k) is negligible, so q(k) is final.
      if (l == k) {
        // Converged: the value is made non-negative.
        if (z < 0) {
          q.SetValue(k, -z);
          if (withv)
            for (int32_t j = 1; j <= n; ++j) v.SetValue(j, k, -v.GetValue(j, k));
        }
        break;
      }
      // Shift from the bottom 2 x 2 minor.
      double xx = q.GetValue(l), y = q.GetValue(k - 1);
      g = e[size_t(k - 1)];
      h = e[size_t(k)];
      // Shift from the trailing 2 x 2 block of the bidiagonal's normal matrix, using the values of
      // rows k-1 and k.
      f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2 * h * y);
      g = SafeHypot(f, 1);
      f = ((xx - z) * (xx + z) + h * (y / (f + WithSignOf(g, f)) - h)) / xx;
      // The next QR transformation.
      double c = 1;
      s = 1;
      // Chases the bulge from l to k: a right rotation (applied to V), then a left rotation
      // (applied to U), for each pair.
      for (int32_t i = l + 1; i <= k; ++i) {
        g = e[size_t(i)];
        y = q.GetValue(i);
        h = s * g;
        g = c * g;
        z = SafeHypot(f, h);
        e[size_t(i - 1)] = z;
        c = f / z;
        s = h / z;
        f = xx * c + g * s;
        g = -xx * s + g * c;
        h = y * s;
        y = y * c;
        if (withv) RotateColumns(v, n, i - 1, i, c, s);
        z = SafeHypot(f, h);
        q.SetValue(i - 1, z);
        // With z = 0 the previous c and s are kept, since any rotation would serve.
        if (z != 0) {
          c = f / z;
          s = h / z;
        }
        f = c * g + s * y;
        xx = -s * g + c * y;
        if (withu) RotateColumns(u, m, i - 1, i, c, s);
      }
      // After the sweep e(l) is cleared and the new values are stored at the bottom of the block.
      e[size_t(l)] = 0;
      e[size_t(k)] = f;
      q.SetValue(k, xx);
    }
  }
}

void SortSingularSystem(const IFArr1D& W, const IFArr2D& U, const IFArr2D& V, bool swapU, bool swapV) {
  // With fewer than two values there is nothing to sort.
  if (W->Lo1() >= W->Hi1()) return;
  // swapU and swapV choose whether the columns of U and V follow the values.
  SortTarget t{*W, swapU ? U.get() : nullptr, swapV ? V.get() : nullptr};
  QuickSort(t, W->Lo1(), W->Hi1());
}

}  // namespace uDynLinAlg
