/*
 * Checks the numeric array layer with Google Test: 1-D and 2-D arrays with any lower and upper
 * bounds, their norms, slices, copies and bound guards, and then the singular value decomposition
 * and pseudo-inverse built on them. Three helpers at the top build a 1-based matrix from nested
 * lists, multiply two matrices by hand, and compare two matrices by offset from their lower
 * bounds, so results with different numbering can still be compared. Failures are checked as a
 * parameterised table. Each row catches one error kind and returns its text through Raised. The
 * pseudo-inverse is checked against two Penrose conditions on random factor products, reseeded to
 * a fixed value for each case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "platform/SysUtils.h"
#include "video_engine/uDynArrUtils.h"
#include "video_engine/uDynArrays.h"
#include "video_engine/uDynLinAlg.h"
#include "video_engine/uDynObjAlg.h"
#include "video_engine/uMatTypes.h"

namespace {

using namespace uDynArrays;
using uMatTypes::EAssertionFailed;
using uMatTypes::ELimMismatch;
using uMatTypes::EMathError;
using uMatTypes::ERangeError;

// Builds a matrix with bounds 1..rows and 1..cols, taking the column count from the first row. The
// list must not be empty, and every row is expected to have the first row's length. For example,
// {{1,2,3},{4,5,6}} gives Dim1 2 and Dim2 3.
IFArr2D Matrix(std::initializer_list<std::initializer_list<double>> rows) {
  const int32_t m = int32_t(rows.size()), n = int32_t(rows.begin()->size());
  auto A = std::make_shared<TFArr2D>(m, n);
  int32_t i = 1;
  for (const auto& row : rows) {
    int32_t j = 1;
    for (double v : row) A->SetValue(i, j++, v);
    ++i;
  }
  return A;
}

// The result keeps A's row bounds and B's column bounds. The inner index k is an offset from each
// operand's own lower bound, so A's columns and B's rows may be numbered differently. A's Dim2
// must equal B's Dim1, and nothing here checks it.
IFArr2D Product(const IFArr2D& A, const IFArr2D& B) {
  auto C = std::make_shared<TFArr2D>(A->Lo1(), A->Hi1(), B->Lo2(), B->Hi2());
  for (int32_t i = A->Lo1(); i <= A->Hi1(); ++i)
    for (int32_t j = B->Lo2(); j <= B->Hi2(); ++j) {
      double s = 0;
      for (int32_t k = 0; k < A->Dim2(); ++k) s += A->GetValue(i, A->Lo2() + k) * B->GetValue(B->Lo1() + k, j);
      C->SetValue(i, j, s);
    }
  return C;
}

// Elements are paired by offset, so a matrix with bounds 0..1 by 5..6 matches a 1..2 by 1..2 one
// with the same values. A failed ASSERT on the dimensions returns from this helper only, not from
// the calling test.
void ExpectNear(const IFArr2D& A, const IFArr2D& B, double tol) {
  ASSERT_EQ(A->Dim1(), B->Dim1());
  ASSERT_EQ(A->Dim2(), B->Dim2());
  for (int32_t i = 0; i < A->Dim1(); ++i)
    for (int32_t j = 0; j < A->Dim2(); ++j)
      EXPECT_NEAR(A->GetValue(A->Lo1() + i, A->Lo2() + j), B->GetValue(B->Lo1() + i, B->Lo2() + j), tol)
          << "at (" << i << ", " << j << ")";
}

// The error kind and its text, for a table of the layer's failures.
template <class E>
std::string Raised(const std::function<void()>& f) {
  // A wrong kind gets a prefix so it cannot match an expected text, and a call that returns
  // normally yields its own marker.
  try {
    f();
  } catch (const E& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("other kind: ") + e.what();
  }
  return "nothing raised";
}

// ---- Bounds and 1-D arrays ----

TEST(NumericArrays, EmptyArrayHasNoElementsAndZeroSums) {
  // An empty array has lower bound 1 and upper bound 0, so Dim1 is 0. Fill and Times are expected
  // to do nothing, and both norms to be 0 rather than failing.
  TFArr1D a(0);
  EXPECT_EQ(a.Lo1(), 1);
  EXPECT_EQ(a.Hi1(), 0);
  EXPECT_EQ(a.Dim1(), 0);
  a.Fill(3);
  a.Times(2);
  EXPECT_EQ(a.Norm2(), 0);
  EXPECT_EQ(a.MaxAbs(), 0);
}

TEST(NumericArrays, MovingTheLowerBoundKeepsLengthAndValues) {
  // Bounds 3..7 hold five values, and SetLo1(1) shifts both bounds by -2. Old index 3 becomes 1,
  // so GetValue(i) returns (i + 2) * 10; for example, GetValue(1) is 30.
  TFArr1D a(3, 7);
  for (int32_t i = 3; i <= 7; ++i) a.SetValue(i, i * 10);
  a.SetLo1(1);
  EXPECT_EQ(a.Lo1(), 1);
  EXPECT_EQ(a.Hi1(), 5);
  for (int32_t i = 1; i <= 5; ++i) EXPECT_EQ(a.GetValue(i), (i + 2) * 10);
}

TEST(NumericArrays, WrappedCallerArrayTakesItsLengthAndWritesThrough) {
  TFArr caller{1, 2, 3, 4};
  // With MaxInt as the upper bound, the array takes its length from caller: four values from index
  // 0 give Hi1 = 3. Writes land in caller itself.
  TFArr1D a(0, uMatTypes::MaxInt, caller);
  EXPECT_EQ(a.Lo1(), 0);
  EXPECT_EQ(a.Hi1(), 3);
  a.SetValue(2, 9);
  EXPECT_EQ(caller[2], 9);
  TFArr other{1};
  TFArr1D b(1, 3, other);  // explicit bounds resize the caller's array
  EXPECT_EQ(other.size(), 3u);
}

TEST(NumericArrays, NormalizeDividesByTheNorm) {
  TFArr1D a(2);
  a.SetValue(1, 3);
  a.SetValue(2, 4);
  // Norm(true) returns the norm sqrt(9 + 16) = 5 and divides each value by it, leaving 0.6 and
  // 0.8.
  EXPECT_EQ(a.Norm(true), 5);
  EXPECT_DOUBLE_EQ(a.GetValue(1), 0.6);
  EXPECT_DOUBLE_EQ(a.GetValue(2), 0.8);
}

TEST(NumericArrays, DotOverTheOtherArraysRange) {
  auto a = std::make_shared<TFArr1D>(3), b = std::make_shared<TFArr1D>(3);
  for (int32_t i = 1; i <= 3; ++i) {
    a->SetValue(i, i);
    b->SetValue(i, 2 * i);
  }
  EXPECT_EQ(a->Dot(b), 28);  // 2 + 8 + 18
}

TEST(NumericArrays, GuardsReBaseToOneAndRestoreOnAnError) {
  // For the guards' lifetime each array starts at 1: 5..8 becomes 1..4, and columns -3..1 become
  // 1..5. Leaving the scope by an exception must put the old bounds back, as the checks after the
  // catch confirm.
  auto a = std::make_shared<TFArr1D>(5, 8);
  auto m = std::make_shared<TFArr2D>(0, 2, -3, 1);
  try {
    TRestore1D g1({a});
    TRestore2D g2({m});
    EXPECT_EQ(a->Lo1(), 1);
    EXPECT_EQ(a->Hi1(), 4);
    EXPECT_EQ(m->Lo1(), 1);
    EXPECT_EQ(m->Hi2(), 5);
    throw std::runtime_error("leave");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(a->Lo1(), 5);
  EXPECT_EQ(a->Hi1(), 8);
  EXPECT_EQ(m->Lo1(), 0);
  EXPECT_EQ(m->Lo2(), -3);
  EXPECT_EQ(m->Hi2(), 1);
}

// ---- 2-D arrays ----

TEST(NumericArrays, MatrixIsStoredColumnByColumnWithItsBounds) {
  // Rows 0..1 and columns 5..7 make a 2 x 3 matrix. In Slice a MaxInt index marks the blank, whole
  // dimension. (MaxInt, 6) takes column 6 with row bounds 0..1, and (1, MaxInt) takes row 1 with
  // column bounds 5..7; both slices keep the matrix's numbering.
  TFArr2D m(0, 1, 5, 7);
  EXPECT_EQ(m.Dim1(), 2);
  EXPECT_EQ(m.Dim2(), 3);
  m.SetValue(1, 6, 2.5);
  auto col = m.Slice(uMatTypes::MaxInt, 6);
  EXPECT_EQ(col->Lo1(), 0);
  EXPECT_EQ(col->Hi1(), 1);
  EXPECT_EQ(col->GetValue(1), 2.5);
  auto row = m.Slice(1, uMatTypes::MaxInt);
  EXPECT_EQ(row->Lo1(), 5);
  EXPECT_EQ(row->Hi1(), 7);
  EXPECT_EQ(row->GetValue(6), 2.5);
}

TEST(NumericArrays, NormsOfRowColumnAndWhole) {
  auto ones = Matrix({{1, 1}, {1, 1}});
  // MaxInt in both places sums the squares of all four ones, giving 4. In the next matrix column 1
  // holds 3 and 4 (norm 5), and row 2 holds 4 and 5 (squared norm 16 + 25 = 41).
  EXPECT_EQ(ones->Norm2(uMatTypes::MaxInt, uMatTypes::MaxInt), 4);
  auto m = Matrix({{3, 0}, {4, 5}});
  EXPECT_EQ(m->Norm(uMatTypes::MaxInt, 1), 5);   // column 1
  EXPECT_EQ(m->Norm2(2, uMatTypes::MaxInt), 41);  // row 2
}

TEST(NumericArrays, SwapExchangesColumnsOrRows) {
  auto m = Matrix({{1, 2}, {3, 4}});
  // Swapping columns 1 and 2 and then rows 1 and 2 reverses the matrix in both directions.
  m->Swap(1, 2, TSliceType::_Col);
  ExpectNear(m, Matrix({{2, 1}, {4, 3}}), 0);
  m->Swap(1, 2, TSliceType::_Row);
  ExpectNear(m, Matrix({{4, 3}, {2, 1}}), 0);
}

TEST(NumericArrays, LooseCopyTakesOnlyTheOverlap) {
  // src spans 1..2 in both dimensions and dst spans 2..3, so only element (2, 2) lies in both.
  // With strict false only that value is copied, and the other dst entries stay 1.
  auto src = std::make_shared<TFArr2D>(2, 2);
  src->Fill(7);
  auto dst = std::make_shared<TFArr2D>(2, 3, 2, 3);
  dst->Fill(1);
  uDynArrUtils::CopyArr2D(dst, src, false);
  EXPECT_EQ(dst->GetValue(2, 2), 7);
  EXPECT_EQ(dst->GetValue(2, 3), 1);
  EXPECT_EQ(dst->GetValue(3, 3), 1);
}

TEST(NumericArrays, MulVecAndTransposedCopy) {
  // With x = (1, 0, -1), A x is column 1 minus column 3: 1 - 3 = -2 and 4 - 6 = -2.
  auto A = Matrix({{1, 2, 3}, {4, 5, 6}});
  auto x = std::make_shared<TFArr1D>(3), y = std::make_shared<TFArr1D>(2);
  x->SetValue(1, 1);
  x->SetValue(2, 0);
  x->SetValue(3, -1);
  uDynArrUtils::MulVec(A, x, y);
  EXPECT_EQ(y->GetValue(1), -2);
  EXPECT_EQ(y->GetValue(2), -2);
  ExpectNear(uDynObjAlg::TransposedCopy(A), Matrix({{1, 4}, {2, 5}, {3, 6}}), 0);
}

// One row of the failure table. name becomes the test's suffix, raise runs the failing call and
// returns what Raised reports, and text is the expected message.
struct FailureCase {
  const char* name;
  std::function<std::string()> raise;
  const char* text;
};

class NumericFailures : public ::testing::TestWithParam<FailureCase> {};

// Passing needs both the right kind and the exact text, because Raised prefixes other kinds and
// gives a marker when nothing is raised.
TEST_P(NumericFailures, RaiseTheirKindWithTheirText) { EXPECT_EQ(GetParam().raise(), GetParam().text); }

// MaxInt is the blank index that leaves one dimension whole in Slice, SetSlice and the norms.
const int32_t kBlank = uMatTypes::MaxInt;

// The same "Lim Mismatch" text comes from two kinds, so the kind tells the layers apart. Assign
// and strict copies raise EAssertionFailed, while Dot, MulVec, TransposeInto and SetSlice raise
// ERangeError. A 1-D write outside its bounds names the index and the bounds in its text.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumericFailures,
    ::testing::Values(
        FailureCase{"ReadOutside1D", [] { return Raised<EAssertionFailed>([] { TFArr1D(5).GetValue(6); }); },
                    "Index out of range"},
        FailureCase{"WriteOutside1D", [] { return Raised<ERangeError>([] { TFArr1D(5).SetValue(9, 1); }); },
                    " index = 9 : out of range [1, 5]"},
        FailureCase{"WriteOutside2D",
                    [] { return Raised<EAssertionFailed>([] { TFArr2D(2, 2).SetValue(0, 1, 1); }); },
                    "Index out of range"},
        FailureCase{"AssignOtherBounds1D",
                    [] {
                      // Both arrays have three elements, but bounds 1..3 against 0..2 are still
                      // refused.
                      return Raised<EAssertionFailed>(
                          [] { TFArr1D(1, 3).Assign(std::make_shared<TFArr1D>(0, 2)); });
                    },
                    "Lim Mismatch"},
        FailureCase{"AssignOtherBounds2D",
                    [] {
                      return Raised<EAssertionFailed>([] { TFArr2D(2, 2).Assign(std::make_shared<TFArr2D>(2, 3)); });
                    },
                    "Lim Mismatch"},
        FailureCase{"StrictCopyOtherBounds",
                    [] {
                      return Raised<EAssertionFailed>([] {
                        // A strict copy needs equal bounds, which 2 x 2 and 3 x 2 lack; a loose
                        // copy of the same pair would take the overlap, as tested above.
                        uDynArrUtils::CopyArr2D(std::make_shared<TFArr2D>(2, 2), std::make_shared<TFArr2D>(3, 2),
                                                true);
                      });
                    },
                    "Lim Mismatch"},
        FailureCase{"DotOtherUpperBound",
                    [] { return Raised<ERangeError>([] { TFArr1D(3).Dot(std::make_shared<TFArr1D>(4)); }); },
                    "Lim Mismatch"},
        FailureCase{"MulVecOtherLength",
                    [] {
                      return Raised<ERangeError>([] {
                        // A 2 x 3 matrix needs a vector of length 3, so the length-2 input is
                        // refused.
                        uDynArrUtils::MulVec(std::make_shared<TFArr2D>(2, 3), std::make_shared<TFArr1D>(2),
                                             std::make_shared<TFArr1D>(2));
                      });
                    },
                    "Lim Mismatch"},
        FailureCase{"TransposeIntoSameShape",
                    [] {
                      return Raised<ERangeError>([] {
                        // A 2 x 3 matrix transposes only into a 3 x 2 target, so a target of the
                        // same shape is refused.
                        uDynArrUtils::TransposeInto(std::make_shared<TFArr2D>(2, 3), std::make_shared<TFArr2D>(2, 3));
                      });
                    },
                    "Lim Mismatch"},
        FailureCase{"SliceWriteOtherBounds",
                    [] {
                      // Column 1 of a 2 x 3 matrix has two rows, so a three-element slice cannot
                      // be written into it.
                      return Raised<ERangeError>(
                          [] { TFArr2D(2, 3).SetSlice(kBlank, 1, std::make_shared<TFArr1D>(3)); });
                    },
                    "Lim Mismatch"},
        FailureCase{"NormalizeZeroVector", [] { return Raised<EMathError>([] { TFArr1D(3).Norm(true); }); },
                    "Cannot Normalize: Zero Vector"},
        FailureCase{"NormWithoutBlank", [] { return Raised<ERangeError>([] { TFArr2D(2, 2).Norm2(1, 2); }); },
                    "One index must be blank"},
        FailureCase{"SliceWithoutBlank", [] { return Raised<ERangeError>([] { TFArr2D(2, 2).Slice(1, 1); }); },
                    "One index must be blank"},
        FailureCase{"SliceWithTwoBlanks",
                    [] { return Raised<ERangeError>([] { TFArr2D(2, 2).Slice(kBlank, kBlank); }); },
                    "Two Blnk Indices: [_,_] are Illegal"},
        FailureCase{"WideMatrixInXsvd",
                    [] {
                      // xsvd needs at least as many rows as columns and raises ELimMismatch for a
                      // 2 x 3 input. SVDecompose accepts such matrices, as a later test shows.
                      return Raised<ELimMismatch>([] {
                        uDynLinAlg::xsvd(1e-16, 1e-300, std::make_shared<TFArr2D>(2, 3), std::make_shared<TFArr1D>(3),
                                         std::make_shared<TFArr2D>(2, 3), std::make_shared<TFArr2D>(3, 3), true, true,
                                         false);
                      });
                    },
                    "In xsvd: Dim1 < Dim2)"}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- Decomposition and pseudo-inverse ----

const double kEps = 2.22044604925031e-16;
const double kTiny = 4.9406564584124654e-324;

TEST(SingularValues, WideMatrixDecomposesThroughItsTranspose) {
  // A times its transpose is [[17, 8], [8, 17]], with eigenvalues 25 and 9, so the singular values
  // are 5 and 3. U is 2 x 2 and V is 3 x 2, one column per value.
  auto A = Matrix({{3, 2, 2}, {2, 3, -2}});  // singular values 5 and 3
  auto S = uDynObjAlg::SVDecompose(A, false, kEps, kTiny);
  EXPECT_EQ(S->Uvectors()->Dim1(), 2);
  EXPECT_EQ(S->Uvectors()->Dim2(), 2);
  EXPECT_EQ(S->Vvectors()->Dim1(), 3);
  EXPECT_EQ(S->Vvectors()->Dim2(), 2);
  ASSERT_EQ(S->Values()->Dim1(), 2);
  EXPECT_NEAR(S->Values()->GetValue(1), 5, 1e-12);
  EXPECT_NEAR(S->Values()->GetValue(2), 3, 1e-12);
  // U diag(W) V^T gives A back.
  auto US = std::make_shared<TFArr2D>(2, 2);
  // Column j of U is scaled by W(j) one element at a time, so diag(W) is never built as a matrix.
  for (int32_t i = 1; i <= 2; ++i)
    for (int32_t j = 1; j <= 2; ++j)
      US->SetValue(i, j, S->Uvectors()->GetValue(i, j) * S->Values()->GetValue(j));
  ExpectNear(Product(US, uDynObjAlg::TransposedCopy(S->Vvectors())), A, 1e-12);
}

TEST(SingularValues, DecompositionKeepsTheMatrixAndItsBounds) {
  // Bounds 0..2 by 4..5 check three things: A's values and bounds are left unchanged, U's rows are
  // numbered like A's rows, and V's rows like A's columns.
  auto A = std::make_shared<TFArr2D>(0, 2, 4, 5);
  A->SetValue(0, 4, 1);
  A->SetValue(1, 5, 2);
  A->SetValue(2, 4, 3);
  // The later exact comparison against A passes only if this copy holds A's nonzero values.
  auto copy = std::make_shared<TFArr2D>(A, true);
  auto S = uDynObjAlg::SVDecompose(A, false, kEps, kTiny);
  EXPECT_EQ(A->Lo1(), 0);
  EXPECT_EQ(A->Lo2(), 4);
  ExpectNear(A, copy, 0);
  EXPECT_EQ(S->Uvectors()->Lo1(), 0);
  EXPECT_EQ(S->Vvectors()->Lo1(), 4);
  EXPECT_GE(S->Values()->GetValue(1), S->Values()->GetValue(2));
}

TEST(SingularValues, FullMatrixCompletesTheLeftVectors) {
  // With full true, U grows to 3 x 3 so that U^T U is the identity. Values come out largest first,
  // 2 before 1.
  auto A = Matrix({{1, 0}, {0, 2}, {0, 0}});
  auto S = uDynObjAlg::SVDecompose(A, true, kEps, kTiny);
  ASSERT_EQ(S->Uvectors()->Dim2(), 3);
  auto UtU = Product(uDynObjAlg::TransposedCopy(S->Uvectors()), S->Uvectors());
  ExpectNear(UtU, Matrix({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 1e-12);
  EXPECT_NEAR(S->Values()->GetValue(1), 2, 1e-14);
  EXPECT_NEAR(S->Values()->GetValue(2), 1, 1e-14);
}

TEST(SingularValues, NonFiniteInputRaisesInsteadOfLoopingAndRestoresBounds) {
  // For both NaN and infinity, xsvd must raise EMathError. The lower bounds of A, W and U must
  // still be 2, 0 and 0 afterwards.
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    auto A = std::make_shared<TFArr2D>(2, 4, 2, 4);
    A->Fill(1);
    A->SetValue(3, 3, bad);
    auto W = std::make_shared<TFArr1D>(0, 2);
    auto U = std::make_shared<TFArr2D>(2, 4, 0, 2);
    auto V = std::make_shared<TFArr2D>(3, 3);
    EXPECT_THROW(uDynLinAlg::xsvd(kEps, kTiny, A, W, U, V, true, true, false), EMathError) << bad;
    EXPECT_EQ(A->Lo1(), 2);
    EXPECT_EQ(W->Lo1(), 0);
    EXPECT_EQ(U->Lo2(), 0);
  }
}

TEST(PseudoInverse, OfTheTwoByTwoTridiagonal) {
  // The matrix's values are 3 and 1, and none is at or below the threshold. The result is
  // therefore the ordinary inverse, (1/3)[[2, -1], [-1, 2]].
  auto P = uDynObjAlg::PseudoInverse(Matrix({{2, 1}, {1, 2}}), uMatTypes::MaxInt, kTiny, 0);
  ExpectNear(P, Matrix({{2.0 / 3, -1.0 / 3}, {-1.0 / 3, 2.0 / 3}}), 1e-12);
}

TEST(PseudoInverse, OfTheZeroMatrixIsZero) {
  // A 3 x 2 zero matrix gives a 2 x 3 result of zeros, since no value passes the threshold.
  auto P = uDynObjAlg::PseudoInverse(std::make_shared<TFArr2D>(3, 2), uMatTypes::MaxInt, kTiny, 0);
  EXPECT_EQ(P->Dim1(), 2);
  EXPECT_EQ(P->Dim2(), 3);
  ExpectNear(P, std::make_shared<TFArr2D>(2, 3), 0);
}

TEST(PseudoInverse, OfASingularMatrixIgnoresTheZeroValue) {
  // [1 1; 1 1] has one singular value 2 with vectors (1, 1)/sqrt 2: its inverse is the matrix / 4.
  auto P = uDynObjAlg::PseudoInverse(Matrix({{1, 1}, {1, 1}}), uMatTypes::MaxInt, kTiny, 0);
  ExpectNear(P, Matrix({{0.25, 0.25}, {0.25, 0.25}}), 1e-12);
}

TEST(PseudoInverse, CountLimitsTheValuesUsed) {
  // With count 1 only the largest value, 4, is inverted, giving 0.25. The 1/2 from value 2 is
  // dropped.
  auto P = uDynObjAlg::PseudoInverse(Matrix({{4, 0}, {0, 2}}), 1, kTiny, 0);
  ExpectNear(P, Matrix({{0.25, 0}, {0, 0}}), 1e-15);
}

// The four Penrose conditions' two that define a generalised inverse, on random, rank-deficient and
// rectangular matrices.
struct PenroseCase {
  const char* name;
  int32_t rows, cols, rank;  // rank < min: built as a product of two thin random factors
};
class PenroseConditions : public ::testing::TestWithParam<PenroseCase> {};

TEST_P(PenroseConditions, HoldForTheInverse) {
  const PenroseCase& c = GetParam();
  // Reseeding before each case makes its factors independent of which cases ran before it.
  RandSeed = 12345;
  // An m x rank times rank x n product has rank at most rank, so A is rank-deficient whenever rank
  // is below both dimensions.
  auto L = std::make_shared<TFArr2D>(c.rows, c.rank), R = std::make_shared<TFArr2D>(c.rank, c.cols);
  for (int32_t i = 1; i <= c.rows; ++i)
    for (int32_t j = 1; j <= c.rank; ++j) L->SetValue(i, j, RandomFloat() * 2 - 1);
  for (int32_t i = 1; i <= c.rank; ++i)
    for (int32_t j = 1; j <= c.cols; ++j) R->SetValue(i, j, RandomFloat() * 2 - 1);
  auto A = Product(L, R);
  // A threshold that drops the rounding noise of the missing ranks.
  auto P = uDynObjAlg::PseudoInverse(A, uMatTypes::MaxInt, 1e-10, 0);
  // Only A P A = A and P A P = P are checked; the symmetry of A P and P A is not tested.
  ExpectNear(Product(Product(A, P), A), A, 1e-9);
  ExpectNear(Product(Product(P, A), P), P, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, PenroseConditions,
                         ::testing::Values(PenroseCase{.name = "Square7FullRank", .rows = 7, .cols = 7, .rank = 7},
                                           PenroseCase{.name = "Square6Rank3", .rows = 6, .cols = 6, .rank = 3},
                                           PenroseCase{.name = "Tall8x5Rank5", .rows = 8, .cols = 5, .rank = 5},
                                           PenroseCase{.name = "Wide4x9Rank2", .rows = 4, .cols = 9, .rank = 2},
                                           PenroseCase{.name = "Square63FullRank", .rows = 63, .cols = 63,
                                                       .rank = 63}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ScalarHelpers, SignAndHypotenuse) {
  // WithSignOf keeps the first argument's magnitude and takes the second's sign, with 0 counted as
  // positive. SafeHypot(3e200, 4e200) must return 5e200 even though squaring 3e200 overflows a
  // double.
  EXPECT_EQ(uMatTypes::WithSignOf(-3, 0), 3);
  EXPECT_EQ(uMatTypes::WithSignOf(3, -0.5), -3);
  EXPECT_EQ(uMatTypes::SafeHypot(3, -4), 5);
  EXPECT_EQ(uMatTypes::SafeHypot(0, 0), 0);
  EXPECT_DOUBLE_EQ(uMatTypes::SafeHypot(3e200, 4e200), 5e200);
}

}  // namespace
