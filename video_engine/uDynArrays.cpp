/*
 * Implements bound-carrying arrays. TFArr1D keeps element i at offset i - Lo1 in either its own
 * vector or a caller's; TFArr2D keeps its elements column-major in its own vector. Checked access
 * throws whenever an index is outside the current bounds. The TRestore guards move the bounds to
 * start at 1 and put them back at scope end; this works because SetLo1 and SetLo2 keep the length
 * and offsets are relative to Lo. MaxInt passed as an index means blank for slices and norms.
 * TSVDSys only allocates arrays sized for a decomposition.
 */
#include "video_engine/uDynArrays.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/SysUtils.h"

namespace uDynArrays {

using uMatTypes::EAssertionFailed;
using uMatTypes::EMathError;
using uMatTypes::ERangeError;

namespace {

const char* const kIndexOutOfRange = "Index out of range";
const char* const kLimMismatch = "Lim Mismatch";
const char* const kOneBlank = "One index must be blank";
const char* const kTwoBlanks = "Two Blnk Indices: [_,_] are Illegal";

// Hi < Lo gives a zero or negative dimension and so empty storage, instead of a huge size_t.
size_t Count(int32_t dim) { return dim > 0 ? size_t(dim) : 0; }

}  // namespace

// ---- Guards ----

TRestore1D::TRestore1D(std::initializer_list<ILim1D> lim) {
  // Records each original lower bound before moving it to 1; the handle keeps the array alive
  // until the destructor restores the bound.
  for (const ILim1D& l : lim) {
    fLim.push_back(l);
    fBase1.push_back(l->Lo1());
    l->SetLo1(1);
  }
}

TRestore1D::~TRestore1D() {
  for (size_t i = 0; i < fLim.size(); ++i) fLim[i]->SetLo1(fBase1[i]);
}

TRestore2D::TRestore2D(std::initializer_list<ILim2D> lim) {
  for (const ILim2D& l : lim) {
    fLim.push_back(l);
    fBase1.push_back(l->Lo1());
    fBase2.push_back(l->Lo2());
    l->SetLo1(1);
    l->SetLo2(1);
  }
}

TRestore2D::~TRestore2D() {
  for (size_t i = 0; i < fLim.size(); ++i) {
    fLim[i]->SetLo1(fBase1[i]);
    fLim[i]->SetLo2(fBase2[i]);
  }
}

// ---- 1-D ----

TFArr1D::TFArr1D(int32_t aLo1, int32_t aHi1)
    : TLim1D(aLo1, aHi1), fInternalValue(true), fOwned(Count(Dim1()), 0.0), fValue(&fOwned) {}

TFArr1D::TFArr1D(const IFArr1D& A, bool CopyData) : TFArr1D(A->Lo1(), A->Hi1()) {
  if (CopyData) Assign(A);
}

// aHi1 = MaxInt takes the upper bound from the length: Lo 0 with 10 elements gives Hi 9. Otherwise
// resize keeps the leading values and zero-fills any growth.
TFArr1D::TFArr1D(int32_t aLo1, int32_t aHi1, TFArr& A)
    : TLim1D(aLo1, aHi1 == MaxInt ? aLo1 + int32_t(A.size()) - 1 : aHi1), fInternalValue(false), fValue(&A) {
  if (aHi1 != MaxInt) A.resize(Count(Dim1()));
}

double TFArr1D::GetValue(int32_t i1) const {
  // Out-of-range reads throw EAssertionFailed, while writes throw ERangeError with the index and
  // bounds in the message.
  if (i1 < fLo1 || i1 > fHi1) throw EAssertionFailed(kIndexOutOfRange);
  return Data()[size_t(i1 - fLo1)];
}

void TFArr1D::SetValue(int32_t i1, double Value) {
  if (i1 < fLo1 || i1 > fHi1)
    throw ERangeError(Format("%s index = %d : out of range [%d, %d]", "", i1, fLo1, fHi1));
  Data()[size_t(i1 - fLo1)] = Value;
}

void TFArr1D::Fill(double C) {
  for (int32_t i = fLo1; i <= fHi1; ++i) Data()[size_t(i - fLo1)] = C;
}

void TFArr1D::Times(double C) {
  for (int32_t i = fLo1; i <= fHi1; ++i) Data()[size_t(i - fLo1)] *= C;
}

void TFArr1D::Assign(const IFArr1D& A) {
  // Requires exactly equal bounds, not just equal length.
  if (A->Hi1() != fHi1 || A->Lo1() != fLo1) throw EAssertionFailed(kLimMismatch);
  for (int32_t i = fLo1; i <= fHi1; ++i) Data()[size_t(i - fLo1)] = A->GetValue(i);
}

double TFArr1D::Norm2() const {
  double s = 0;
  for (int32_t i = fLo1; i <= fHi1; ++i) s += Data()[size_t(i - fLo1)] * Data()[size_t(i - fLo1)];
  return s;
}

double TFArr1D::Norm(bool Normalize) {
  const double n = std::sqrt(Norm2());
  if (Normalize) {
    // A norm this small counts as zero, and normalizing it throws instead of dividing.
    if (n <= 1.3e-154) throw EMathError("Cannot Normalize: Zero Vector");
    for (int32_t i = fLo1; i <= fHi1; ++i) Data()[size_t(i - fLo1)] /= n;
  }
  return n;
}

double TFArr1D::MaxAbs() const {
  double m = 0;
  for (int32_t i = fLo1; i <= fHi1; ++i) m = std::max(m, std::fabs(Data()[size_t(i - fLo1)]));
  return m;
}

double TFArr1D::Dot(const IFArr1D& A) const {
  if (A->Hi1() != fHi1) throw ERangeError(kLimMismatch);
  double s = 0;
  // Goes through checked GetValue on both arrays over A's range.
  for (int32_t i = A->Lo1(); i <= A->Hi1(); ++i) s += GetValue(i) * A->GetValue(i);
  return s;
}

void TFArr1D::Swap(int32_t i, int32_t j) {
  // Checked access on both sides; i equal to j leaves the value unchanged.
  const double t = GetValue(i);
  SetValue(i, GetValue(j));
  SetValue(j, t);
}

// ---- 2-D ----

TFArr2D::TFArr2D(int32_t aLo1, int32_t aHi1, int32_t aLo2, int32_t aHi2)
    : TLim2D(aLo1, aHi1, aLo2, aHi2), fValue(Count(Dim1()) * Count(Dim2()), 0.0) {}

// Same bounds as A, filled with zeros unless CopyData copies A's values.
TFArr2D::TFArr2D(const IFArr2D& A, bool CopyData) : TFArr2D(A->Lo1(), A->Hi1(), A->Lo2(), A->Hi2()) {
  if (CopyData) Assign(A);
}

double TFArr2D::GetValue(int32_t i1, int32_t i2) const {
  if (!Inside(i1, i2)) throw EAssertionFailed(kIndexOutOfRange);
  return fValue[At(i1, i2)];
}

void TFArr2D::SetValue(int32_t i1, int32_t i2, double Value) {
  if (!Inside(i1, i2)) throw EAssertionFailed(kIndexOutOfRange);
  fValue[At(i1, i2)] = Value;
}

// Returns a new array with the matrix's own bounds for that dimension (column i2 spans Lo1..Hi1).
// Writing to it does not change the matrix; SetSlice writes back.
IFArr1D TFArr2D::Slice(int32_t i1, int32_t i2) const {
  if (i1 == MaxInt && i2 == MaxInt) throw ERangeError(kTwoBlanks);
  if (i1 == MaxInt) {
    auto r = std::make_shared<TFArr1D>(fLo1, fHi1);
    for (int32_t k = fLo1; k <= fHi1; ++k) r->SetValue(k, GetValue(k, i2));
    return r;
  }
  if (i2 == MaxInt) {
    auto r = std::make_shared<TFArr1D>(fLo2, fHi2);
    for (int32_t k = fLo2; k <= fHi2; ++k) r->SetValue(k, GetValue(i1, k));
    return r;
  }
  throw ERangeError(kOneBlank);
}

// A must span exactly the bounds of the row or column it replaces.
void TFArr2D::SetSlice(int32_t i1, int32_t i2, const IFArr1D& A) {
  if (i1 == MaxInt && i2 == MaxInt) throw ERangeError(kTwoBlanks);
  if (i1 == MaxInt) {
    if (A->Lo1() != fLo1 || A->Hi1() != fHi1) throw ERangeError(kLimMismatch);
    for (int32_t k = fLo1; k <= fHi1; ++k) SetValue(k, i2, A->GetValue(k));
    return;
  }
  if (i2 == MaxInt) {
    if (A->Lo1() != fLo2 || A->Hi1() != fHi2) throw ERangeError(kLimMismatch);
    for (int32_t k = fLo2; k <= fHi2; ++k) SetValue(i1, k, A->GetValue(k));
    return;
  }
  throw ERangeError(kOneBlank);
}

void TFArr2D::Fill(double C) {
  for (double& v : fValue) v = C;
}

void TFArr2D::Times(double C) {
  for (double& v : fValue) v *= C;
}

void TFArr2D::Assign(const IFArr2D& A) {
  if (A->Lo1() != fLo1 || A->Hi1() != fHi1 || A->Lo2() != fLo2 || A->Hi2() != fHi2)
    throw EAssertionFailed(kLimMismatch);
  for (int32_t i2 = fLo2; i2 <= fHi2; ++i2)
    for (int32_t i1 = fLo1; i1 <= fHi1; ++i1) fValue[At(i1, i2)] = A->GetValue(i1, i2);
}

// Both indices blank gives the whole matrix; neither blank throws. Example: row 2 of [[1,2],[3,4]]
// (i2 blank) gives 9 + 16 = 25.
double TFArr2D::Norm2(int32_t i1, int32_t i2) const {
  double s = 0;
  if (i1 == MaxInt && i2 == MaxInt) {
    for (double v : fValue) s += v * v;
  } else if (i2 == MaxInt) {
    for (int32_t k = fLo2; k <= fHi2; ++k) s += GetValue(i1, k) * GetValue(i1, k);
  } else if (i1 == MaxInt) {
    for (int32_t k = fLo1; k <= fHi1; ++k) s += GetValue(k, i2) * GetValue(k, i2);
  } else {
    throw ERangeError(kOneBlank);
  }
  return s;
}

double TFArr2D::Norm(int32_t i1, int32_t i2) const { return std::sqrt(Norm2(i1, i2)); }

// _Col swaps columns i and j across all rows; any other st swaps rows i and j.
void TFArr2D::Swap(int32_t i, int32_t j, TSliceType st) {
  if (st == TSliceType::_Col) {
    for (int32_t k = fLo1; k <= fHi1; ++k) {
      const double t = GetValue(k, i);
      SetValue(k, i, GetValue(k, j));
      SetValue(k, j, t);
    }
  } else {
    for (int32_t k = fLo2; k <= fHi2; ++k) {
      const double t = GetValue(i, k);
      SetValue(i, k, GetValue(j, k));
      SetValue(j, k, t);
    }
  }
}

// ---- Decomposition container ----

TSVDSys::TSVDSys(int32_t aLo1, int32_t aHi1, int32_t aLo2, int32_t aHi2, bool fullmat) {
  // Example: a 5 x 3 system gives k = 3, U of 5 x 5 (fullmat) or 5 x 3, V of 3 x 3 and values
  // 1..3. U and V rows keep the caller's lower bounds.
  const int32_t m = aHi1 - aLo1 + 1, n = aHi2 - aLo2 + 1, k = std::min(m, n);
  fUvectors = std::make_shared<TFArr2D>(aLo1, aHi1, 1, fullmat ? m : k);
  fVvectors = std::make_shared<TFArr2D>(aLo2, aHi2, 1, fullmat ? n : k);
  fValues = std::make_shared<TFArr1D>(1, k);
}

TSVDSys::TSVDSys(const IFArr2D& A, bool fullmat) : TSVDSys(A->Lo1(), A->Hi1(), A->Lo2(), A->Hi2(), fullmat) {}

bool IsTransposedLim(const TLim2D& A, const TLim2D& B) {
  // Compares all four bounds crosswise; sizes alone are not enough.
  return B.Lo1() == A.Lo2() && B.Hi1() == A.Hi2() && B.Lo2() == A.Lo1() && B.Hi2() == A.Hi1();
}

}  // namespace uDynArrays
