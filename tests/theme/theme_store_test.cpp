// The theme settings store: every encoding, its empty value, damaged and out-of-range values,
// and the four diagnostic lines of a failure.
#include "theme_fixture.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace qv;
using namespace qv::test;

namespace {

// One key serves nearly all tests below, so the table tests remove it before each case. It also
// appears by name in the diagnostic lines they compare.
const QString kKey = QStringLiteral("k");

// Turns a loaded value into text so that cases of different types can share one table. An optional
// without a value becomes "empty", and one with a value is unwrapped and shown like the plain
// type, so a nullable red reads Color(0xffff0000).
template <class T> QString show(const T &v)
{
    // Asks the type itself whether it is an optional. The branch not taken is never compiled for
    // that type, so textOf is not called with an optional.
    if constexpr (requires { v.has_value(); }) {
        if (!v)
            return QStringLiteral("empty");
        return show(*v);
    } else {
        return theme_detail::textOf(v);
    }
}

struct LoadCase {
    const char *name;
    // Left empty for a missing key.
    std::function<void(Preferences &)> stored;
    std::function<QString(ThemeService &)> read;
    const char *expected;
    // Whether the load must print its diagnostic lines. Falling back to the default does not imply
    // that: an out-of-range enumeration index falls back silently, a value of the wrong kind does
    // not.
    bool failureLines;
};

// Hides the type behind a common signature. The callers name T explicitly, because a bare 3 would
// otherwise be deduced as int and not as a nullable qint64. The default is captured by value,
// since the function runs long after this call has returned.
template <class T> std::function<QString(ThemeService &)> reads(T def)
{
    return [def](ThemeService &s) { return show(s.load<T>(kKey, def)); };
}

// This and the three helpers below write through Preferences directly, past the store's own
// encoding. That way a case can plant values of the wrong kind or out of range. The write is
// awaited, so the load that follows finds it.
std::function<void(Preferences &)> storesInt(qint64 v)
{
    return [v](Preferences &p) { awaitTask(p.setInt(kKey, v)); };
}

std::function<void(Preferences &)> storesReal(double v)
{
    return [v](Preferences &p) { awaitTask(p.setReal(kKey, v)); };
}

std::function<void(Preferences &)> storesBool(bool v)
{
    return [v](Preferences &p) { awaitTask(p.setBool(kKey, v)); };
}

std::function<void(Preferences &)> storesText(QString v)
{
    return [v](Preferences &p) { awaitTask(p.setString(kKey, v)); };
}

using OptColor = std::optional<Color>;
using OptMode = std::optional<ThemeMode>;

} // namespace

// For nullable types a negative integer, a real of -1.0 and the text <NULL> mean empty, while NaN
// and 0 are ordinary values. The same -5 read as a plain integer stays -5. A plain colour cannot
// be empty, so -1 there is a failure that yields the default.
TEST_F(ThemeStoreTest, ReadsEachKindAndFormByItsEncoding)
{
    const Color red(0xFFFF0000);
    // Integers are 64 bits wide, which keeps opaque white apart from empty: 0xFFFFFFFF arrives as
    // 4294967295 and not as -1. One more, 0x100000000, no longer fits a colour and gives the
    // default.
    const LoadCase cases[] = {
        {"missing bool", {}, reads<bool>(true), "true", false},
        {"missing nullable integer", {}, reads<std::optional<qint64>>(3), "3", false},
        {"missing nullable real", {}, reads<std::optional<double>>(std::nullopt), "empty", false},
        {"missing colour", {}, reads<Color>(red), "Color(0xffff0000)", false},
        {"missing enumeration", {}, reads<ThemeMode>(ThemeMode::light), "ThemeMode.light", false},
        {"missing text", {}, reads<QString>(QStringLiteral("d")), "d", false},
        {"colour -1, nullable", storesInt(-1), reads<OptColor>(red), "empty", false},
        {"colour -1, non-nullable", storesInt(-1), reads<Color>(red), "Color(0xffff0000)", true},
        {"colour above 32 bits, nullable", storesInt(0x100000000), reads<OptColor>(red), "Color(0xffff0000)", false},
        {"colour above 32 bits", storesInt(0x100000000), reads<Color>(red), "Color(0xffff0000)", false},
        {"colour 0xFFFFFFFF is opaque white", storesInt(0xFFFFFFFF), reads<Color>(red), "Color(0xffffffff)", false},
        {"theme mode 3", storesInt(3), reads<ThemeMode>(ThemeMode::system), "ThemeMode.system", false},
        {"theme mode -1", storesInt(-1), reads<ThemeMode>(ThemeMode::light), "ThemeMode.light", false},
        {"theme mode -1, nullable", storesInt(-1), reads<OptMode>(ThemeMode::light), "empty", false},
        {"theme mode 2", storesInt(2), reads<ThemeMode>(ThemeMode::system), "ThemeMode.dark", false},
        {"scheme 52 is the custom entry", storesInt(52), reads<SchemeId>(SchemeId::hippieBlue), "SchemeId.custom",
         false},
        {"scheme 53", storesInt(53), reads<SchemeId>(SchemeId::hippieBlue), "SchemeId.hippieBlue", false},
        {"integer -5, nullable", storesInt(-5), reads<std::optional<qint64>>(1), "empty", false},
        {"integer -5", storesInt(-5), reads<qint64>(1), "-5", false},
        {"integer 0, nullable", storesInt(0), reads<std::optional<qint64>>(1), "0", false},
        {"real -1.0, nullable", storesReal(-1.0), reads<std::optional<double>>(2.0), "empty", false},
        {"real -1.0", storesReal(-1.0), reads<double>(2.0), "-1", false},
        {"real 0, nullable", storesReal(0.0), reads<std::optional<double>>(2.0), "0", false},
        {"real NaN, nullable", storesReal(std::numeric_limits<double>::quiet_NaN()), reads<std::optional<double>>(2.0),
         "nan", false},
        {"text <NULL>, nullable", storesText(QStringLiteral("<NULL>")),
         reads<std::optional<QString>>(QStringLiteral("d")), "empty", false},
        {"text <NULL>", storesText(QStringLiteral("<NULL>")), reads<QString>(QStringLiteral("d")), "<NULL>", false},
        {"a boolean read as an integer", storesBool(true), reads<qint64>(9), "9", true},
        {"an integer read as a real", storesInt(4), reads<double>(0.5), "0.5", true},
        {"an integer read as a boolean", storesInt(1), reads<bool>(false), "false", true},
        {"a real read as a colour", storesReal(1.5), reads<Color>(red), "Color(0xffff0000)", true},
    };
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.name);
        awaitTask(prefs->remove(kKey));
        // Calling an empty std::function throws, so a missing key simply skips this step.
        if (c.stored)
            c.stored(*prefs);
        // Installed only after the value is stored, so the lines collected come from the load
        // alone.
        DebugLines debug;
        EXPECT_EQ(c.read(*store), QString::fromLatin1(c.expected));
        EXPECT_EQ(debug.count(QStringLiteral("SharedPrefs load ERROR")), c.failureLines ? 1 : 0);
        if (c.failureLines) {
            // Stops the test before the lines are indexed, should fewer have been printed.
            ASSERT_EQ(debug.lines.size(), 4);
            EXPECT_TRUE(debug.lines[1].startsWith(QStringLiteral(" Error message ...... : ")));
            EXPECT_EQ(debug.lines[2], QStringLiteral(" Store key .......... : k"));
            // A failed load answers with the default, so the expected result and the default
            // printed here are the same text.
            EXPECT_EQ(debug.lines[3], QStringLiteral(" defaultValue ....... : ") + QString::fromLatin1(c.expected));
        }
    }
}

// Checks each value twice: first the raw form in the preferences, then what the store makes of it
// when reading it back. The two can differ, as for an empty integer, which is stored as -1 and
// read as empty.
TEST_F(ThemeStoreTest, WritesEachKindAndItsEmptyValue)
{
    struct SaveCase {
        const char *name;
        std::function<void(ThemeService &)> save;
        std::function<QString(Preferences &)> stored;
        std::function<QString(ThemeService &)> readBack;
        const char *storedText;
        const char *readText;
    };
    auto asInt = [](Preferences &p) { return QString::number(p.getInt(kKey).value_or(-99)); };
    auto asReal = [](Preferences &p) { return QString::number(p.getReal(kKey).value_or(-99)); };
    // Keeps an absent key apart from a stored false, which matters because an empty nullable bool
    // is written as false.
    auto asBool = [](Preferences &p) {
        return QString::fromLatin1(p.getBool(kKey) ? (*p.getBool(kKey) ? "true" : "false") : "absent");
    };
    auto asText = [](Preferences &p) { return p.getString(kKey).value_or(QStringLiteral("absent")); };
    // A nullable bool has no spare value to mean empty, so it comes back as false even though the
    // default offered is true. The colour 0xFF144EB3 is stored as the positive number 4279520947,
    // clear of the -1 that means empty.
    const SaveCase cases[] = {
        {"empty nullable bool", [](ThemeService &s) { s.save<std::optional<bool>>(kKey, std::nullopt); }, asBool,
         reads<std::optional<bool>>(true), "false", "false"},
        {"empty nullable real", [](ThemeService &s) { s.save<std::optional<double>>(kKey, std::nullopt); }, asReal,
         reads<std::optional<double>>(3.0), "-1", "empty"},
        {"empty nullable integer", [](ThemeService &s) { s.save<std::optional<qint64>>(kKey, std::nullopt); }, asInt,
         reads<std::optional<qint64>>(3), "-1", "empty"},
        {"empty nullable colour", [](ThemeService &s) { s.save<OptColor>(kKey, std::nullopt); }, asInt,
         reads<OptColor>(Color(1)), "-1", "empty"},
        {"empty nullable enumeration", [](ThemeService &s) { s.save<std::optional<SchemeColor>>(kKey, std::nullopt); },
         asInt, reads<std::optional<SchemeColor>>(SchemeColor::error), "-1", "empty"},
        {"empty nullable text", [](ThemeService &s) { s.save<std::optional<QString>>(kKey, std::nullopt); }, asText,
         reads<std::optional<QString>>(QStringLiteral("d")), "<NULL>", "empty"},
        {"colour as its ARGB integer", [](ThemeService &s) { s.save<Color>(kKey, Color(0xFF144EB3)); }, asInt,
         reads<Color>(Color(0)), "4279520947", "Color(0xff144eb3)"},
        {"enumeration as its index",
         [](ThemeService &s) { s.save<SurfaceMode>(kKey, SurfaceMode::levelSurfacesLowScaffold); }, asInt,
         reads<SurfaceMode>(SurfaceMode::flat), "5", "SurfaceMode.levelSurfacesLowScaffold"},
        {"negative integer stays", [](ThemeService &s) { s.save<qint64>(kKey, -7); }, asInt, reads<qint64>(0), "-7",
         "-7"},
        {"real", [](ThemeService &s) { s.save<double>(kKey, 0.25); }, asReal, reads<double>(0), "0.25", "0.25"},
    };
    for (const SaveCase &c : cases) {
        SCOPED_TRACE(c.name);
        awaitTask(prefs->remove(kKey));
        c.save(*store);
        EXPECT_EQ(c.stored(*prefs), QString::fromLatin1(c.storedText));
        EXPECT_EQ(c.readBack(*store), QString::fromLatin1(c.readText));
    }
    // Written to disk: a new start reads the same.
    store->save<Color>(kKey, Color(0xFF00FF00));
    // Waits for pending writes, then puts a new Preferences and a new store in place of the old
    // ones, so the colour can only come from the file.
    reopen();
    EXPECT_EQ(store->load<Color>(kKey, Color(0)), Color(0xFF00FF00));
}

TEST_F(ThemeStoreTest, BeforeInitLoadsAnswerTheDefaultAndSavesWriteNothing)
{
    Preferences *p = prefs.get();
    // Built like the fixture's store, but init is never called on it, so it has no preferences to
    // work with.
    ThemeServicePrefs early([p] { return p; });
    DebugLines debug;
    EXPECT_EQ(early.load<qint64>(kKey, 4), 4);
    early.save<qint64>(kKey, 9);
    EXPECT_FALSE(prefs->contains(kKey));
    // Four lines for the load and four for the save: indexes 0 to 3 belong to the first, 4 to 7 to
    // the second.
    ASSERT_EQ(debug.lines.size(), 8);
    EXPECT_EQ(debug.lines[0], QStringLiteral("SharedPrefs load ERROR"));
    EXPECT_EQ(debug.lines[3], QStringLiteral(" defaultValue ....... : 4"));
    EXPECT_EQ(debug.lines[4], QStringLiteral("SharedPrefs save ERROR"));
    EXPECT_EQ(debug.lines[6], QStringLiteral(" Store key .......... : k"));
    EXPECT_EQ(debug.lines[7], QStringLiteral(" Save value ......... : 9"));
}

TEST_F(ThemeStoreTest, ASecondInitKeepsTheFirstPreferences)
{
    Preferences other(dir.filePath(QStringLiteral("other.json")));
    Preferences *first = prefs.get();
    Preferences *second = &other;
    int calls = 0;
    // Hands out a different Preferences on each of the first two calls. Had the second init
    // replaced the first result, prefs() would return the other object and the save would land in
    // it.
    ThemeServicePrefs s([&]() -> Preferences * { return ++calls == 1 ? first : second; });
    awaitTask(s.init());
    awaitTask(s.init());
    EXPECT_EQ(s.prefs(), first);
    s.save<bool>(kKey, true);
    EXPECT_TRUE(first->contains(kKey));
    EXPECT_FALSE(other.contains(kKey));
}

// The supported kinds are matched by exact type. The store knows qint64 but not int, so the stored
// 5 is ignored and the default 7 comes back. A float is likewise refused although double is known,
// and the refusal comes before saveValue, so no key is recorded.
TEST_F(ThemeStoreTest, AKindTheStoreDoesNotKnowIsNeitherReadNorWritten)
{
    awaitTask(prefs->setInt(kKey, 5));
    EXPECT_EQ(store->load<int>(kKey, 7), 7);
    store->save<float>(QStringLiteral("f"), 1.5f);
    EXPECT_FALSE(prefs->contains(QStringLiteral("f")));
    EXPECT_TRUE(store->writes.isEmpty());
}
