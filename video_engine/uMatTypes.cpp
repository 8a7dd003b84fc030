/*
 * Scalar sign and hypotenuse helpers for the decomposition, plus random seeding at start-up.
 */
#include "video_engine/uMatTypes.h"

#include <cmath>

#include "platform/SysUtils.h"

namespace uMatTypes {

double WithSignOf(double a, double b) { return b >= 0 ? std::fabs(a) : -std::fabs(a); }

// Divides by the larger magnitude so r is at most 1; for example, a = 3e200 and b = 4e200 give
// 4e200 * 1.25 = 5e200.
double SafeHypot(double a, double b) {
  const double aa = std::fabs(a), ab = std::fabs(b);
  if (aa > ab) {
    const double r = b / a;
    return aa * std::sqrt(1 + r * r);
  }
  if (b == 0) return 0;
  const double r = a / b;
  return ab * std::sqrt(1 + r * r);
}

void Initialize() { Randomize(); }

}  // namespace uMatTypes
