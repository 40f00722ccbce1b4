/*
 * Checks the text given for a double by realText and for a whole JSON value by valueText. Each
 * test runs a table of inputs against exact strings, so a change in digits, order or spacing shows
 * up as the row's expected text. The JSON table repeats a few reals, such as 2.0, to show that
 * they keep their fraction inside other values.
 */
#include "framework/value_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using qv::Json;

TEST(RealText, ShortestRoundTripInNumberForm)
{
    struct Case {
        double value;
        const char *text;
    };
    // Plain digits are used from 1e-6 up to below 1e21, and exponent form outside that range, as
    // the neighbouring rows 1e20 and 1e21 show.
    const Case cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {-3.0, "-3.0"},
        {0.1, "0.1"},
        {1.5, "1.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123456789.0, "123456789.0"},
        {1e20, "100000000000000000000.0"},
        {1e21, "1e+21"},
        {1.5e21, "1.5e+21"},
        {1e-6, "0.000001"},
        {1.25e-6, "0.00000125"},
        {1e-7, "1e-7"},
        {-2.5e-7, "-2.5e-7"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {std::nan(""), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qv::realText(c.value), c.text) << c.text;
}

TEST(ValueText, RendersEveryKindWithoutQuotesSortingOrEscaping)
{
    struct Case {
        Json value;
        const char *text;
    };
    // Filled with z before a, so sorted keys would fail the row that expects z first.
    Json map = Json::object();
    map["z"] = 1;
    map["a"] = Json::array({"x", nullptr});
    const Case cases[] = {
        {Json("abc \"q\" & ="), "abc \"q\" & ="},
        {Json(-42), "-42"},
        {Json(18446744073709551615ULL), "18446744073709551615"},
        {Json(true), "true"},
        {Json(nullptr), "null"},
        {Json(2.0), "2.0"},
        {Json::array({1, "b", 0.5}), "[1, b, 0.5]"},
        {Json::array(), "[]"},
        {map, "{z: 1, a: [x, null]}"},
        {Json::object(), "{}"},
        {Json("中文"), "中文"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qv::valueText(c.value), c.text) << c.text;
}
