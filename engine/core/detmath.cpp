#include "engine/core/detmath.h"

#include <cmath>  // sqrt, floor, ldexp, frexp and the classification helpers only: all exact
#include <limits>

namespace engine::dm {
namespace {
constexpr double kPi = 3.141592653589793238462643383279502884;
constexpr double kHalfPi = kPi / 2;
// pi/2 in three parts for the reduction (Cody and Waite): n * each part is exact for the n we take.
constexpr double kPio2Hi = 1.57079632673412561417e+00;
constexpr double kPio2Mid = 6.07710050650619224932e-11;
constexpr double kPio2Lo = 2.02226624879595063154e-21;
constexpr double kLn2 = 0.693147180559945309417232121458176568;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Taylor series on |r| <= pi/4, enough terms for double precision there.
double sinPoly(double r) {
    const double r2 = r * r;
    // Horner from the 23rd power down.
    double p = -1.0 / 25852016738884976640000.0;
    p = p * r2 + 1.0 / 51090942171709440000.0;
    p = p * r2 - 1.0 / 121645100408832000.0;
    p = p * r2 + 1.0 / 355687428096000.0;
    p = p * r2 - 1.0 / 1307674368000.0;
    p = p * r2 + 1.0 / 6227020800.0;
    p = p * r2 - 1.0 / 39916800.0;
    p = p * r2 + 1.0 / 362880.0;
    p = p * r2 - 1.0 / 5040.0;
    p = p * r2 + 1.0 / 120.0;
    p = p * r2 - 1.0 / 6.0;
    return r + r * r2 * p;
}

double cosPoly(double r) {
    const double r2 = r * r;
    double p = -1.0 / 1124000727777607680000.0;
    p = p * r2 + 1.0 / 2432902008176640000.0;
    p = p * r2 - 1.0 / 6402373705728000.0;
    p = p * r2 + 1.0 / 20922789888000.0;
    p = p * r2 - 1.0 / 87178291200.0;
    p = p * r2 + 1.0 / 479001600.0;
    p = p * r2 - 1.0 / 3628800.0;
    p = p * r2 + 1.0 / 40320.0;
    p = p * r2 - 1.0 / 720.0;
    p = p * r2 + 1.0 / 24.0;
    p = p * r2 - 0.5;
    return 1.0 + r2 * p;
}

// x = n * pi/2 + r with |r| <= pi/4 (about); n modulo 4 picks the quadrant. Angles in the game
// are small (degrees of a turn, radians of an ease); far-out ones lose accuracy, never determinism.
double reduce(double x, int& quadrant) {
    const double n = std::floor(x / kHalfPi + 0.5);
    const double r = ((x - n * kPio2Hi) - n * kPio2Mid) - n * kPio2Lo;
    const double m = n - 4.0 * std::floor(n / 4.0);
    quadrant = static_cast<int>(m);
    return r;
}

// atan on [0, 1]: two halvings (atan x = 2 atan(x / (1 + sqrt(1 + x^2)))) bring x under
// tan(pi/16), where the series converges fast.
double atanUnit(double x) {
    for (int i = 0; i < 2; ++i) x = x / (1.0 + std::sqrt(1.0 + x * x));
    const double x2 = x * x;
    double p = 0;
    for (int k = 21; k >= 1; --k) p = p * x2 + ((k % 2) ? 1.0 : -1.0) / static_cast<double>(2 * k + 1);
    // p now holds 1/3 - x2/5 + ... with alternating signs starting negative for x^3.
    return 4.0 * (x - x * x2 * p);
}
}  // namespace

double sin(double x) {
    if (!std::isfinite(x)) return kNaN;
    int q = 0;
    const double r = reduce(x, q);
    switch (q) {
        case 0: return sinPoly(r);
        case 1: return cosPoly(r);
        case 2: return -sinPoly(r);
        default: return -cosPoly(r);
    }
}

double cos(double x) {
    if (!std::isfinite(x)) return kNaN;
    int q = 0;
    const double r = reduce(x, q);
    switch (q) {
        case 0: return cosPoly(r);
        case 1: return -sinPoly(r);
        case 2: return -cosPoly(r);
        default: return sinPoly(r);
    }
}

double tan(double x) { return sin(x) / cos(x); }

double atan(double x) {
    if (std::isnan(x)) return x;
    const bool neg = x < 0;
    const double a = neg ? -x : x;
    const double r = a <= 1.0 ? atanUnit(a) : kHalfPi - atanUnit(1.0 / a);
    return neg ? -r : r;
}

double atan2(double y, double x) {
    if (std::isnan(x) || std::isnan(y)) return kNaN;
    if (x == 0 && y == 0) return std::signbit(x) ? (std::signbit(y) ? -kPi : kPi) : y;
    if (x == 0) return y > 0 ? kHalfPi : -kHalfPi;
    if (std::isinf(x) || std::isinf(y)) {
        const double ax = std::isinf(x) ? (x > 0 ? 1.0 : -1.0) : 0.0;
        const double ay = std::isinf(y) ? (y > 0 ? 1.0 : -1.0) : 0.0;
        if (ax != 0 && ay != 0) return atan2(ay, ax);
        if (ay != 0) return ay * kHalfPi;
        return x > 0 ? (std::signbit(y) ? -0.0 : 0.0) : (std::signbit(y) ? -kPi : kPi);
    }
    const double t = atan(y / x);
    if (x > 0) return t;
    return std::signbit(y) ? t - kPi : t + kPi;
}

double asin(double x) {
    if (std::isnan(x)) return x;
    if (x >= 1) return kHalfPi;
    if (x <= -1) return -kHalfPi;
    return atan2(x, std::sqrt((1.0 - x) * (1.0 + x)));
}

double exp(double x) {
    if (std::isnan(x)) return x;
    if (x > 709.8) return kInf;
    if (x < -745.2) return 0.0;
    // x = k ln2 + r, |r| <= ln2 / 2; e^r by its series, then scaled by 2^k exactly.
    const double k = std::floor(x / kLn2 + 0.5);
    const double r = (x - k * 6.93147180369123816490e-01) - k * 1.90821492927058770002e-10;
    double p = 1.0;
    for (int n = 18; n >= 1; --n) p = 1.0 + p * r / static_cast<double>(n);
    return std::ldexp(p, static_cast<int>(k));
}

double log(double x) {
    if (std::isnan(x) || x < 0) return kNaN;
    if (x == 0) return -kInf;
    if (std::isinf(x)) return x;
    int e = 0;
    double m = std::frexp(x, &e);  // x = m * 2^e, m in [0.5, 1)
    if (m < 0.70710678118654752440) {
        m *= 2;
        --e;
    }
    // log m = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.172.
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    double p = 0;
    for (int k = 20; k >= 0; --k) p = p * s2 + 1.0 / static_cast<double>(2 * k + 1);
    return 2.0 * s * p + static_cast<double>(e) * kLn2;
}

double pow(double x, double y) {
    if (y == 0) return 1.0;
    if (std::isnan(x) || std::isnan(y)) return kNaN;
    // Whole exponents (the eases' powers) by repeated squaring, exact where a product is.
    if (y == std::floor(y) && y >= -64 && y <= 64) {
        const bool inv = y < 0;
        int n = static_cast<int>(inv ? -y : y);
        double base = x, r = 1.0;
        while (n) {
            if (n & 1) r *= base;
            base *= base;
            n >>= 1;
        }
        return inv ? 1.0 / r : r;
    }
    if (x == 0) return y > 0 ? 0.0 : kInf;
    if (x < 0) return kNaN;  // a fractional power of a negative number
    if (x == 2.0) return exp(y * kLn2);
    return exp(y * log(x));
}

}  // namespace engine::dm
