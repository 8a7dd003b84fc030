// Index bounds, 1-D and 2-D arrays of doubles with arbitrary lower bounds, the guards that re-base
// them to 1 for a while, and the container of a singular value decomposition. Arrays are shared
// through reference-counted handles (I... = std::shared_ptr).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "video_engine/uMatTypes.h"

namespace uDynArrays {

using uMatTypes::MaxInt;
using TFArr = std::vector<double>;
enum class TSliceType { _Col, _Row };

class TLim1D : public uMatTypes::TComment {
 public:
  explicit TLim1D(int32_t aHi1) : TLim1D(1, aHi1) {}
  TLim1D(int32_t aLo1, int32_t aHi1) : fHi1(aHi1), fLo1(aLo1), fDim1(aHi1 - aLo1 + 1) {}
  int32_t Hi1() const { return fHi1; }
  int32_t Lo1() const { return fLo1; }
  int32_t Dim1() const { return fHi1 - fLo1 + 1; }
  // Moves the range to start at v, keeping its length.
  void SetLo1(int32_t v) { fLo1 = v; fHi1 = v + fDim1 - 1; }

 protected:
  int32_t fHi1, fLo1, fDim1;
};

class TLim2D : public TLim1D {
 public:
  TLim2D(int32_t aHi1, int32_t aHi2) : TLim2D(1, aHi1, 1, aHi2) {}
  TLim2D(int32_t aLo1, int32_t aHi1, int32_t aLo2, int32_t aHi2)
      : TLim1D(aLo1, aHi1), fHi2(aHi2), fLo2(aLo2), fDim2(aHi2 - aLo2 + 1) {}
  int32_t Hi2() const { return fHi2; }
  int32_t Lo2() const { return fLo2; }
  int32_t Dim2() const { return fHi2 - fLo2 + 1; }
  void SetLo2(int32_t v) { fLo2 = v; fHi2 = v + fDim2 - 1; }

 protected:
  int32_t fHi2, fLo2, fDim2;
};

using ILim1D = std::shared_ptr<TLim1D>;
using ILim2D = std::shared_ptr<TLim2D>;

// Scope guards: while one lives, the arrays it guards are indexed from 1; its end restores their
// lower bounds (also when an exception leaves the scope).
class TRestore1D {
 public:
  TRestore1D(std::initializer_list<ILim1D> lim);
  ~TRestore1D();
  TRestore1D(const TRestore1D&) = delete;
  TRestore1D& operator=(const TRestore1D&) = delete;

 private:
  std::vector<ILim1D> fLim;
  std::vector<int32_t> fBase1;
};

class TRestore2D {
 public:
  TRestore2D(std::initializer_list<ILim2D> lim);
  ~TRestore2D();
  TRestore2D(const TRestore2D&) = delete;
  TRestore2D& operator=(const TRestore2D&) = delete;

 private:
  std::vector<ILim2D> fLim;
  std::vector<int32_t> fBase1, fBase2;
};

class TFArr1D;
class TFArr2D;
using IFArr1D = std::shared_ptr<TFArr1D>;
using IFArr2D = std::shared_ptr<TFArr2D>;

class TFArr1D : public TLim1D {
 public:
  explicit TFArr1D(int32_t aHi1) : TFArr1D(1, aHi1) {}
  TFArr1D(int32_t aLo1, int32_t aHi1);
  TFArr1D(const IFArr1D& A, bool CopyData);
  // Works on the caller's array without owning it. aHi1 = MaxInt takes the bounds from its length;
  // otherwise the array is resized to the bounds first.
  TFArr1D(int32_t aLo1, int32_t aHi1, TFArr& A);
  TFArr1D(const TFArr1D&) = delete;  // the storage pointer would dangle
  TFArr1D& operator=(const TFArr1D&) = delete;

  virtual double GetValue(int32_t i1) const;  // outside the bounds: "Index out of range"
  virtual void SetValue(int32_t i1, double Value);
  double operator[](int32_t i1) const { return GetValue(i1); }

  void Fill(double C);
  void Times(double C);
  void Assign(const IFArr1D& A);
  double Norm(bool Normalize);
  double Norm2() const;
  double MaxAbs() const;
  double Dot(const IFArr1D& A) const;
  void Swap(int32_t i, int32_t j);

 private:
  TFArr& Data() { return *fValue; }
  const TFArr& Data() const { return *fValue; }
  bool fInternalValue;
  TFArr fOwned;
  TFArr* fValue;  // element i at [i - Lo1]
};

class TFArr2D : public TLim2D {
 public:
  TFArr2D(int32_t aHi1, int32_t aHi2) : TFArr2D(1, aHi1, 1, aHi2) {}
  TFArr2D(int32_t aLo1, int32_t aHi1, int32_t aLo2, int32_t aHi2);
  TFArr2D(const IFArr2D& A, bool CopyData);

  virtual double GetValue(int32_t i1, int32_t i2) const;
  virtual void SetValue(int32_t i1, int32_t i2, double Value);
  double operator()(int32_t i1, int32_t i2) const { return GetValue(i1, i2); }

  // One of i1, i2 must be MaxInt: i1 blank gives column i2, i2 blank row i1.
  IFArr1D Slice(int32_t i1, int32_t i2) const;
  void SetSlice(int32_t i1, int32_t i2, const IFArr1D& A);
  void Fill(double C);
  void Times(double C);
  void Assign(const IFArr2D& A);
  double Norm2(int32_t i1, int32_t i2) const;  // row, column or (both blank) the whole matrix
  double Norm(int32_t i1, int32_t i2) const;
  void Swap(int32_t i, int32_t j, TSliceType st);

 private:
  size_t At(int32_t i1, int32_t i2) const {
    return size_t(i2 - fLo2) * size_t(fDim1) + size_t(i1 - fLo1);
  }
  bool Inside(int32_t i1, int32_t i2) const { return i1 >= fLo1 && i1 <= fHi1 && i2 >= fLo2 && i2 <= fHi2; }
  TFArr fValue;  // column-major: (i1, i2) at [(i2 - Lo2) * Dim1 + (i1 - Lo1)]
};

class TSVDSys : public uMatTypes::TComment {
 public:
  // U: rows aLo1..aHi1, columns 1..(fullmat ? m : k); V: rows aLo2..aHi2, columns 1..(fullmat ? n : k);
  // Values: 1..k, with m, n the row and column counts and k = min(m, n).
  TSVDSys(int32_t aLo1, int32_t aHi1, int32_t aLo2, int32_t aHi2, bool fullmat);
  TSVDSys(const IFArr2D& A, bool fullmat);
  TSVDSys(int32_t aDim1, int32_t aDim2, bool fullmat) : TSVDSys(1, aDim1, 1, aDim2, fullmat) {}
  const IFArr1D& Values() const { return fValues; }
  const IFArr2D& Vvectors() const { return fVvectors; }
  const IFArr2D& Uvectors() const { return fUvectors; }
  void SetValues(IFArr1D v) { fValues = std::move(v); }
  void SetVvectors(IFArr2D v) { fVvectors = std::move(v); }
  void SetUvectors(IFArr2D u) { fUvectors = std::move(u); }

 private:
  IFArr1D fValues;
  IFArr2D fVvectors, fUvectors;
};
using ISVDSys = std::shared_ptr<TSVDSys>;

// B has the bounds of A with the two dimensions exchanged.
bool IsTransposedLim(const TLim2D& A, const TLim2D& B);

}  // namespace uDynArrays
