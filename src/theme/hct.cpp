#include "theme/hct.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>
#include <numbers>

namespace qv::hct {

namespace {

using Vec = std::array<double, 3>;
using Mat = std::array<Vec, 3>;

Vec mul(const Mat &m, const Vec &v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

Mat inverse(const Mat &m)
{
    const double a = m[0][0], b = m[0][1], c = m[0][2];
    const double d = m[1][0], e = m[1][1], f = m[1][2];
    const double g = m[2][0], h = m[2][1], i = m[2][2];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    return Mat{Vec{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
               Vec{(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
               Vec{(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}};
}

// Linear sRGB (0..1) to CIE XYZ (Y of white 1), D65.
constexpr Mat kSrgbToXyz{Vec{0.4124, 0.3576, 0.1805}, Vec{0.2126, 0.7152, 0.0722}, Vec{0.0193, 0.1192, 0.9505}};
// CAM16's cone space.
constexpr Mat kM16{Vec{0.401288, 0.650173, -0.051461}, Vec{-0.250268, 1.204414, 0.045854},
                   Vec{-0.002079, 0.048952, 0.953127}};

double linearize(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

int delinearize(double linear)
{
    const double c = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return std::clamp(int(std::lround(c * 255.0)), 0, 255);
}

quint32 argbOf(const Vec &linear)
{
    return 0xFF000000u | quint32(delinearize(linear[0])) << 16 | quint32(delinearize(linear[1])) << 8
        | quint32(delinearize(linear[2]));
}

// The viewing conditions and the constants derived from them, once.
struct Viewing {
    Mat srgbToXyz;
    Mat xyzToSrgb;
    Mat m16Inverse;
    Vec white; // XYZ of the white point, Y = 100
    Vec dRgb; // degree of adaptation per cone
    double fl = 0;
    double n = 0;
    double z = 0;
    double nbb = 0;
    double aw = 0;
    double c = 0;
    double nc = 0;
    double chromaScale = 0; // (1.64 - 0.29^n)^0.73, between the colourfulness t and alpha

    Viewing()
    {
        srgbToXyz = kSrgbToXyz;
        xyzToSrgb = inverse(srgbToXyz);
        m16Inverse = inverse(kM16);
        white = mul(srgbToXyz, Vec{100, 100, 100});
        // Background at L* 50; adapting luminance (200 / pi) x its Y / 100.
        const double yBackground = yFromLstar(50.0);
        const double la = 200.0 / std::numbers::pi * yBackground / 100.0;
        const double f = 1.0; // average surround
        c = 0.69;
        nc = 1.0;
        const Vec rgbW = mul(kM16, white);
        const double d = std::clamp(f * (1.0 - (1.0 / 3.6) * std::exp((-la - 42.0) / 92.0)), 0.0, 1.0);
        for (int i = 0; i < 3; ++i)
            dRgb[i] = d * (100.0 / rgbW[i]) + 1.0 - d;
        const double k = 1.0 / (5.0 * la + 1.0);
        const double k4 = k * k * k * k;
        fl = k4 * la + 0.1 * (1.0 - k4) * (1.0 - k4) * std::cbrt(5.0 * la);
        n = yBackground / white[1];
        z = 1.48 + std::sqrt(n);
        nbb = 0.725 / std::pow(n, 0.2);
        Vec aW;
        for (int i = 0; i < 3; ++i)
            aW[i] = adapt(dRgb[i] * rgbW[i]);
        aw = (2.0 * aW[0] + aW[1] + 0.05 * aW[2]) * nbb;
        chromaScale = std::pow(1.64 - std::pow(0.29, n), 0.73);
    }

    // Post-adaptation compression of one cone response (the +0.1 offset of the published form
    // is left out here and in the achromatic response alike).
    double adapt(double v) const
    {
        const double p = std::pow(fl * std::abs(v) / 100.0, 0.42);
        return (v < 0 ? -1.0 : 1.0) * 400.0 * p / (p + 27.13);
    }
    double unadapt(double a) const
    {
        const double abs = std::abs(a);
        const double base = std::max(0.0, 27.13 * abs / (400.0 - abs));
        return (a < 0 ? -1.0 : 1.0) * 100.0 / fl * std::pow(base, 1.0 / 0.42);
    }
};

const Viewing &viewing()
{
    static const Viewing v;
    return v;
}

Cam16 camFromXyz(const Vec &xyz)
{
    const Viewing &vc = viewing();
    const Vec rgb = mul(kM16, xyz);
    Vec a;
    for (int i = 0; i < 3; ++i)
        a[i] = vc.adapt(vc.dRgb[i] * rgb[i]);
    const double ra = a[0], ga = a[1], ba = a[2];
    const double redGreen = (11.0 * ra - 12.0 * ga + ba) / 11.0;
    const double yellowBlue = (ra + ga - 2.0 * ba) / 9.0;
    const double u = (20.0 * ra + 20.0 * ga + 21.0 * ba) / 20.0;
    const double p2 = (40.0 * ra + 20.0 * ga + ba) / 20.0;
    const double hue = sanitizeDegrees(std::atan2(yellowBlue, redGreen) * 180.0 / std::numbers::pi);
    const double achromatic = p2 * vc.nbb;
    const double j = 100.0 * std::pow(std::max(0.0, achromatic / vc.aw), vc.c * vc.z);
    const double hRad = hue * std::numbers::pi / 180.0;
    const double eHue = 0.25 * (std::cos(hRad + 2.0) + 3.8);
    const double t = 50000.0 / 13.0 * eHue * vc.nc * vc.nbb * std::hypot(redGreen, yellowBlue) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * vc.chromaScale;
    return {hue, alpha * std::sqrt(j / 100.0), j};
}

// What of a hue the conversion needs, worked out once for the many lightnesses a search tries.
struct HueTerms {
    double p1 = 0;
    double sinH = 0;
    double cosH = 0;
    explicit HueTerms(double hue)
    {
        const Viewing &vc = viewing();
        const double hRad = hue * std::numbers::pi / 180.0;
        const double eHue = 0.25 * (std::cos(hRad + 2.0) + 3.8);
        p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.nbb;
        sinH = std::sin(hRad);
        cosH = std::cos(hRad);
    }
};

// XYZ of the CAM16 colour (j, chroma, hue).
Vec xyzFromCam(double j, double chroma, const HueTerms &h)
{
    const Viewing &vc = viewing();
    const double alpha = j <= 0 ? 0.0 : chroma / std::sqrt(j / 100.0);
    const double t = std::pow(alpha / vc.chromaScale, 1.0 / 0.9);
    const double achromatic = vc.aw * std::pow(j / 100.0, 1.0 / (vc.c * vc.z));
    const double p1 = h.p1;
    const double p2 = achromatic / vc.nbb;
    const double sinH = h.sinH, cosH = h.cosH;
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * cosH + 108.0 * t * sinH);
    const double a = gamma * cosH, b = gamma * sinH;
    const double ra = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
    const double ga = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
    const double ba = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
    Vec rgb{vc.unadapt(ra) / vc.dRgb[0], vc.unadapt(ga) / vc.dRgb[1], vc.unadapt(ba) / vc.dRgb[2]};
    return mul(vc.m16Inverse, rgb);
}

// The linear sRGB colour (0..1) of hue and chroma whose luminance is y (0..100).
Vec linearAtLuminance(double hue, double chroma, double y)
{
    const Viewing &vc = viewing();
    const HueTerms terms(hue);
    double lo = 0.0, hi = 200.0;
    Vec xyz{};
    // 32 halvings leave J within 2.4e-8, far below what moves a channel by one step of 255: of
    // 400,000 random hues, chromas and tones, all came out as with 48 halvings but one near-black
    // asked for a chroma far out of reach (#000604 for #000000). A third of the theme's start-up
    // work goes.
    for (int i = 0; i < 32; ++i) {
        const double j = (lo + hi) / 2.0;
        xyz = xyzFromCam(j, chroma, terms);
        if (xyz[1] < y)
            lo = j;
        else
            hi = j;
    }
    xyz = xyzFromCam((lo + hi) / 2.0, chroma, terms);
    Vec rgb = mul(vc.xyzToSrgb, xyz);
    for (double &v : rgb)
        v /= 100.0;
    return rgb;
}

bool inGamut(const Vec &linear)
{
    constexpr double eps = 1e-6;
    return std::all_of(linear.begin(), linear.end(), [](double v) { return v >= -eps && v <= 1.0 + eps; });
}

} // namespace

double sanitizeDegrees(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    if (degrees < 0)
        degrees += 360.0;
    return degrees >= 360.0 ? 0.0 : degrees;
}

double lstarFromY(double y)
{
    const double e = 216.0 / 24389.0;
    const double kappa = 24389.0 / 27.0;
    const double r = y / 100.0;
    const double f = r > e ? std::cbrt(r) : (kappa * r + 16.0) / 116.0;
    return 116.0 * f - 16.0;
}

double yFromLstar(double lstar)
{
    const double kappa = 24389.0 / 27.0;
    const double f = (lstar + 16.0) / 116.0;
    const double r = lstar > 8.0 ? f * f * f : lstar / kappa;
    return r * 100.0;
}

Cam16 camFromArgb(quint32 argb)
{
    const Viewing &vc = viewing();
    const Vec linear{linearize(int(argb >> 16 & 0xFF)), linearize(int(argb >> 8 & 0xFF)), linearize(int(argb & 0xFF))};
    Vec xyz = mul(vc.srgbToXyz, linear);
    for (double &v : xyz)
        v *= 100.0;
    return camFromXyz(xyz);
}

Hct fromArgb(quint32 argb)
{
    const Viewing &vc = viewing();
    const Cam16 cam = camFromArgb(argb);
    const Vec linear{linearize(int(argb >> 16 & 0xFF)), linearize(int(argb >> 8 & 0xFF)), linearize(int(argb & 0xFF))};
    const double y = mul(vc.srgbToXyz, linear)[1] * 100.0;
    return {cam.hue, cam.chroma, lstarFromY(y)};
}

namespace {

quint32 solveArgb(double hue, double chroma, double tone);

} // namespace

quint32 toArgb(double hue, double chroma, double tone)
{
    // Themes ask for the same tones of the same few hues again and again (every scheme, light and
    // dark, every rebuild), and each answer takes thousands of steps: answers are kept.
    using Key = std::tuple<double, double, double>;
    static std::mutex mutex;
    static std::map<Key, quint32> known;
    const Key key{hue, chroma, tone};
    {
        const std::lock_guard lock(mutex);
        if (const auto it = known.find(key); it != known.end())
            return it->second;
    }
    const quint32 argb = solveArgb(hue, chroma, tone);
    const std::lock_guard lock(mutex);
    if (known.size() >= 8192)
        known.clear();
    known.emplace(key, argb);
    return argb;
}

namespace {

quint32 solveArgb(double hue, double chroma, double tone)
{
    if (tone < 1e-4)
        return 0xFF000000u;
    if (tone > 100.0 - 1e-4)
        return 0xFFFFFFFFu;
    const double y = yFromLstar(tone);
    if (chroma < 1e-4) {
        const double grey = y / 100.0;
        return argbOf(Vec{grey, grey, grey});
    }
    hue = sanitizeDegrees(hue);
    Vec best = linearAtLuminance(hue, chroma, y);
    if (inGamut(best))
        return argbOf(best);
    // Too colourful for sRGB at this tone: the largest chroma that fits.
    double lo = 0.0, hi = chroma;
    const double grey = y / 100.0;
    best = Vec{grey, grey, grey};
    for (int i = 0; i < 24; ++i) {
        const double c = (lo + hi) / 2.0;
        const Vec rgb = linearAtLuminance(hue, c, y);
        if (inGamut(rgb)) {
            best = rgb;
            lo = c;
        } else {
            hi = c;
        }
    }
    for (double &v : best)
        v = std::clamp(v, 0.0, 1.0);
    return argbOf(best);
}

} // namespace

} // namespace qv::hct
