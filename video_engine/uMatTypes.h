// The base of the numeric arrays: the comment holder, the error kinds the layer raises and two scalar
// helpers of the singular value decomposition.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace uMatTypes {

// Used as an index, MaxInt means "blank": the whole range of that dimension.
constexpr int32_t MaxInt = 2147483647;

// A failed internal assertion (index or bounds misuse by the caller).
class EAssertionFailed : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};
// An index or a pair of bounds outside what an operation accepts.
class ERangeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// A mathematical failure (zero vector, a decomposition that does not converge).
class EMathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The decomposition was given a matrix of unsuitable shape.
class ELimMismatch : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TComment {
 public:
  explicit TComment(std::string aComment = "") : fComment(std::move(aComment)) {}
  virtual ~TComment() = default;
  const std::string& Comment() const { return fComment; }
  void SetComment(const std::string& c) { fComment = c; }

 private:
  std::string fComment;
};

// |a| with the sign of b (b = 0 counts as positive).
double WithSignOf(double a, double b);
// sqrt(a^2 + b^2) without overflow or underflow of the squares.
double SafeHypot(double a, double b);

// Seeds the shared random generator from the clock; the program calls it once at start.
void Initialize();

}  // namespace uMatTypes
