// The transcendental functions the simulation uses, written here so that every build we ship
// (native with any optimisation, sanitizers, WebAssembly) gives the same bits: only +, -, *, /
// and sqrt, which IEEE 754 rounds exactly, with no contraction into fused operations. The
// platform's math libraries differ in their last bits, and one bit is enough to part a replay.
// Each works in double and rounds once to float, well inside a float's half unit.
#pragma once

namespace engine::dm {

double sin(double x);
double cos(double x);
double tan(double x);
double atan(double x);
double atan2(double y, double x);
double asin(double x);  // x is clamped to [-1, 1]
double exp(double x);
double log(double x);   // NaN below 0, -inf at 0
double pow(double x, double y);

inline float sin(float x) { return static_cast<float>(sin(static_cast<double>(x))); }
inline float cos(float x) { return static_cast<float>(cos(static_cast<double>(x))); }
inline float tan(float x) { return static_cast<float>(tan(static_cast<double>(x))); }
inline float atan2(float y, float x) { return static_cast<float>(atan2(static_cast<double>(y), static_cast<double>(x))); }
inline float asin(float x) { return static_cast<float>(asin(static_cast<double>(x))); }
inline float exp(float x) { return static_cast<float>(exp(static_cast<double>(x))); }
inline float pow(float x, float y) { return static_cast<float>(pow(static_cast<double>(x), static_cast<double>(y))); }

}  // namespace engine::dm
