// The keyed list model and its selection. Every change is watched by a recorder that replays the
// model's signals on a copy of the old rows (reading only the rows a signal names) and by Qt's
// model tester: the replayed copy must equal the new list, so a change the signals do not
// announce, or announce wrongly, shows up as a difference.
#include "framework/keyed_list_model.h"
#include "framework/keyed_selection.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace qv {
namespace {

struct Row {
    qint64 id = 0;
    QString name;
    qint64 size = 0;
    std::optional<QString> note;
    QString kind = QStringLiteral("row");
    static constexpr std::string_view typeName = "Row";
    static constexpr auto fields()
    {
        using R = Row;
        return std::tuple{rec::field<&R::id>("id"), rec::field<&R::name>("name"), rec::field<&R::size>("size"),
                          rec::field<&R::note>("note"), rec::field<&R::kind>("kind", rec::Tag)};
    }
    QV_RECORD(Row)
};

using Model = KeyedListModel<Row, qint64>;

constexpr int kIdRole = KeyedListModelBase::FirstFieldRole + 0;
constexpr int kNameRole = KeyedListModelBase::FirstFieldRole + 1;
constexpr int kSizeRole = KeyedListModelBase::FirstFieldRole + 2;
constexpr int kNoteRole = KeyedListModelBase::FirstFieldRole + 3;

// "A B* c": one row per word, keyed by its letter; '*' changes the name, a small letter the size.
QList<Row> rows(const char *spec)
{
    QList<Row> out;
    for (const QString &word : QString::fromLatin1(spec).split(u' ', Qt::SkipEmptyParts)) {
        Row r;
        const QChar letter = word[0];
        r.id = letter.toUpper().unicode();
        r.name = QString(letter.toUpper()) + (word.contains(u'*') ? QStringLiteral("*") : QString());
        r.size = letter.isLower() ? 2 : 1;
        out.push_back(r);
    }
    return out;
}

// Replays the model's signals on a copy of its rows.
class Recorder
{
public:
    explicit Recorder(Model &model) : m_model(model), m_shadow(model.rows())
    {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &m_context,
                         [this](const QModelIndex &, int first, int last) {
                             for (int row = first; row <= last; ++row)
                                 m_shadow.insert(row, m_model.at(row));
                             inserted += last - first + 1;
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &m_context,
                         [this](const QModelIndex &, int first, int last) {
                             m_shadow.remove(first, last - first + 1);
                             removed += last - first + 1;
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &m_context,
                         [this](const QModelIndex &, int first, int last, const QModelIndex &, int dest) {
                             const int count = last - first + 1;
                             const QList<Row> block = m_shadow.mid(first, count);
                             m_shadow.remove(first, count);
                             const int at = dest > first ? dest - count : dest;
                             for (int i = 0; i < count; ++i)
                                 m_shadow.insert(at + i, block[i]);
                             moved += count;
                             ++moveSignals;
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &m_context,
                         [this](const QModelIndex &a, const QModelIndex &b, const QList<int> &roles) {
                             for (int row = a.row(); row <= b.row(); ++row)
                                 m_shadow[row] = m_model.at(row);
                             changed += b.row() - a.row() + 1;
                             for (const int r : roles)
                                 changedRoles.insert(r);
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &m_context, [this] { ++resets; });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, &m_context, [this] { ++resets; });
    }

    const QList<Row> &shadow() const { return m_shadow; }
    int inserted = 0, removed = 0, moved = 0, moveSignals = 0, changed = 0, resets = 0;
    QSet<int> changedRoles;

private:
    Model &m_model;
    QList<Row> m_shadow;
    QObject m_context;
};

// What Qt's model tester found wrong during one test.
QStringList g_modelTestWarnings;
QtMessageHandler g_previousHandler = nullptr;

class KeyedListModelTest : public ::testing::Test
{
protected:
    KeyedListModelTest()
    {
        g_modelTestWarnings.clear();
        g_previousHandler = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context,
                                                      const QString &text) {
            if (type != QtDebugMsg && context.category && QByteArrayView(context.category).startsWith("qt.modeltest"))
                g_modelTestWarnings << text;
            else if (g_previousHandler)
                g_previousHandler(type, context, text);
        });
    }
    ~KeyedListModelTest() override { qInstallMessageHandler(g_previousHandler); }

    Model model{[](const Row &r) { return r.id; }};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Warning};
};

QString ids(const QList<Row> &list)
{
    QString out;
    for (const Row &r : list)
        out += r.name + u' ';
    return out.trimmed();
}

TEST_F(KeyedListModelTest, AppliesOnlyTheDifferences)
{
    struct Case {
        const char *before, *after;
        int removed, inserted, moved, changed;
    };
    const Case cases[] = {
        {"", "A B C", 0, 3, 0, 0},
        {"A B C", "", 3, 0, 0, 0},
        {"A B C", "A B C", 0, 0, 0, 0},
        {"A B C D", "B C D A", 0, 0, 1, 0}, // one row to the end: one move, not three
        {"A B C D", "D A B C", 0, 0, 1, 0},
        {"A B", "B A", 0, 0, 1, 0},
        {"A B C D E F", "F E D C B A", 0, 0, 5, 0}, // reversed: all but one move
        {"A B C", "A X C", 1, 1, 0, 0},
        {"A B C", "A B* C", 0, 0, 0, 1},
        {"A B C", "A b C", 0, 0, 0, 1},
        {"A B C D E", "E* X A C Y", 2, 2, 1, 1},
        {"A B C D E F G H", "C D A B G H E F", 0, 0, 4, 0},
        {"A B C", "X Y Z", 3, 3, 0, 0},
        {"A B C D", "D* C* B* A*", 0, 0, 3, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        model.setList(rows(c.before));
        Recorder rec(model);
        model.setList(rows(c.after));
        EXPECT_EQ(rec.shadow(), rows(c.after)) << ids(rec.shadow()).toStdString();
        EXPECT_EQ(model.rows(), rows(c.after));
        EXPECT_EQ(rec.resets, 0);
        EXPECT_EQ(rec.removed, c.removed);
        EXPECT_EQ(rec.inserted, c.inserted);
        EXPECT_EQ(rec.moved, c.moved);
        EXPECT_EQ(rec.changed, c.changed);
    }
    EXPECT_TRUE(g_modelTestWarnings.isEmpty()) << g_modelTestWarnings.join(u'\n').toStdString();
}

TEST_F(KeyedListModelTest, NeighbouringRowsMoveAsOneBlock)
{
    model.setList(rows("A B C D E F G H"));
    Recorder rec(model);
    model.setList(rows("E F G H A B C D"));
    EXPECT_EQ(rec.shadow(), rows("E F G H A B C D"));
    EXPECT_EQ(rec.moveSignals, 1);
}

TEST_F(KeyedListModelTest, RandomChangesReplayToTheNewList)
{
    std::mt19937 random(13);
    QList<Row> current;
    for (int round = 0; round < 300; ++round) {
        // Start from the current rows: drop some, change some, add some, shuffle a part.
        QList<Row> next;
        for (Row r : std::as_const(current)) {
            const int dice = int(random() % 10);
            if (dice == 0)
                continue;
            if (dice == 1)
                r.name += u'+';
            if (dice == 2)
                r.note = r.note ? std::nullopt : std::optional<QString>(QStringLiteral("n"));
            next.push_back(r);
        }
        const int fresh = int(random() % 6);
        for (int i = 0; i < fresh; ++i) {
            Row r;
            r.id = qint64(random() % 80); // may repeat a key: the first one wins
            r.name = QStringLiteral("r%1").arg(r.id);
            next.insert(next.isEmpty() ? 0 : qsizetype(random() % (next.size() + 1)), r);
        }
        if (next.size() > 2 && random() % 2) {
            const auto a = qsizetype(random() % next.size()), b = qsizetype(random() % next.size());
            std::shuffle(next.begin() + std::min(a, b), next.begin() + std::max(a, b), random);
        }
        if (round % 50 == 49)
            next.clear();
        SCOPED_TRACE(round);
        Recorder rec(model);
        model.setList(next);
        QList<Row> expected;
        QSet<qint64> seen;
        for (const Row &r : std::as_const(next))
            if (!seen.contains(r.id)) {
                seen.insert(r.id);
                expected.push_back(r);
            }
        ASSERT_EQ(rec.shadow(), expected) << ids(rec.shadow()).toStdString() << " / " << ids(expected).toStdString();
        ASSERT_EQ(rec.resets, 0);
        for (int row = 0; row < model.rowCount(); ++row)
            ASSERT_EQ(model.rowOfKey(model.keyAt(row)), row);
        current = expected;
    }
    EXPECT_TRUE(g_modelTestWarnings.isEmpty()) << g_modelTestWarnings.join(u'\n').toStdString();
}

TEST_F(KeyedListModelTest, RepeatedKeysKeepTheFirstRow)
{
    model.setList(rows("A B* A C B"));
    EXPECT_EQ(model.rows(), rows("A B* C"));
    Recorder rec(model);
    model.setList(rows("C C* A"));
    EXPECT_EQ(rec.shadow(), rows("C A"));
    // A page repeating a row shown already, or itself: the row shown stays as it is.
    model.appendPage(rows("A* D D* E"), false);
    EXPECT_EQ(model.rows(), rows("C A D E"));
    EXPECT_EQ(rec.shadow(), model.rows());
    EXPECT_EQ(model.rowOfKey('D'), 2);
    EXPECT_TRUE(g_modelTestWarnings.isEmpty()) << g_modelTestWarnings.join(u'\n').toStdString();
}

TEST_F(KeyedListModelTest, RolesComeFromTheFieldTable)
{
    Row r;
    r.id = 7;
    r.name = QStringLiteral("seven");
    r.size = 70;
    model.setList({r});
    const auto names = model.roleNames();
    EXPECT_EQ(names.value(kIdRole), "id");
    EXPECT_EQ(names.value(kNoteRole), "note");
    EXPECT_EQ(names.value(KeyedListModelBase::RecordRole), "record");
    EXPECT_EQ(model.roleForKey("size"), kSizeRole);
    EXPECT_EQ(model.roleForKey("nothing"), -1);

    const QModelIndex i = model.index(0);
    EXPECT_EQ(i.data(kIdRole), QVariant::fromValue(qint64(7)));
    EXPECT_EQ(i.data(kNameRole).toString(), QStringLiteral("seven"));
    EXPECT_FALSE(i.data(kNoteRole).isValid()); // an empty optional
    EXPECT_EQ(i.data(KeyedListModelBase::RecordRole).value<Row>(), r);
    EXPECT_FALSE(i.data(Qt::DisplayRole).isValid());
    model.setRowText([](const Row &row) { return row.name; });
    EXPECT_EQ(i.data(Qt::AccessibleTextRole).toString(), QStringLiteral("seven"));

    // A change names the roles of the fields that changed.
    Recorder rec(model);
    r.size = 71;
    r.note = QStringLiteral("n");
    r.kind = QStringLiteral("tag only");
    model.setList({r});
    EXPECT_EQ(
        rec.changedRoles,
        (QSet<int>{KeyedListModelBase::RecordRole, Qt::DisplayRole, Qt::AccessibleTextRole, kSizeRole, kNoteRole}));
    EXPECT_EQ(i.data(kNoteRole).toString(), QStringLiteral("n"));
}

TEST_F(KeyedListModelTest, PagesAreFetchedOnceUntilAnswered)
{
    QSignalSpy requests(&model, &KeyedListModelBase::fetchRequested);
    EXPECT_FALSE(model.canFetchMore(QModelIndex()));
    model.setList(rows("A B"), true);
    ASSERT_TRUE(model.canFetchMore(QModelIndex()));
    model.fetchMore(QModelIndex());
    model.fetchMore(QModelIndex()); // the view asks again while the page is on its way
    EXPECT_EQ(requests.size(), 1);
    EXPECT_FALSE(model.canFetchMore(QModelIndex()));

    Recorder rec(model);
    model.appendPage(rows("C D"), true);
    EXPECT_EQ(rec.shadow(), rows("A B C D"));
    EXPECT_EQ(rec.inserted, 2);
    model.fetchMore(QModelIndex());
    EXPECT_EQ(requests.size(), 2);
    model.fetchFailed(); // a failed request: scrolling asks again
    model.fetchMore(QModelIndex());
    EXPECT_EQ(requests.size(), 3);

    QSignalSpy more(&model, &KeyedListModelBase::hasMoreChanged);
    model.appendPage(rows("E"), false);
    EXPECT_EQ(more.size(), 1);
    EXPECT_FALSE(model.canFetchMore(QModelIndex()));
    model.fetchMore(QModelIndex());
    EXPECT_EQ(requests.size(), 3);
    // An empty page adds nothing and signals no insert.
    model.appendPage({}, false);
    EXPECT_EQ(rec.inserted, 3);
    // A refresh starts paging afresh.
    model.setList(rows("A B"), true);
    EXPECT_TRUE(model.canFetchMore(QModelIndex()));
    EXPECT_TRUE(g_modelTestWarnings.isEmpty()) << g_modelTestWarnings.join(u'\n').toStdString();
}

TEST_F(KeyedListModelTest, SelectionFollowsKeysAcrossChanges)
{
    KeyedSelection<qint64> selection(&model);
    QSignalSpy changed(&selection, &KeyedSelectionBase::changed);
    model.setList(rows("A B C D"), true);
    selection.select('B');
    selection.toggle('D');
    selection.select('X'); // not in the model
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(selection.selectedKeys(), (QList<qint64>{'B', 'D'}));

    model.setList(rows("D C* B A"), true); // re-ordered and changed
    EXPECT_EQ(selection.selectedKeys(), (QList<qint64>{'D', 'B'}));
    EXPECT_EQ(selection.selectedRows(), (QList<int>{0, 2}));
    model.appendPage(rows("E F"), false);
    EXPECT_EQ(selection.selectedRows(), (QList<int>{0, 2}));
    EXPECT_EQ(changed.size(), 2);

    model.setList(rows("A C D E F")); // B is gone
    EXPECT_EQ(selection.selectedKeys(), (QList<qint64>{'D'}));
    EXPECT_EQ(changed.size(), 3);
    model.setList(rows("A C E F"));
    EXPECT_EQ(changed.size(), 4);
    EXPECT_TRUE(selection.isEmpty());
    model.setList(rows("A C")); // a removal of nothing selected says nothing
    EXPECT_EQ(changed.size(), 4);

    selection.selectAll();
    EXPECT_EQ(selection.count(), 2);
    selection.selectAll(); // nothing new
    selection.toggle('A');
    EXPECT_EQ(selection.selectedKeys(), (QList<qint64>{'C'}));
    selection.select('A', false); // not selected: no change
    selection.clear();
    selection.clear();
    EXPECT_EQ(changed.size(), 7);
    EXPECT_TRUE(g_modelTestWarnings.isEmpty()) << g_modelTestWarnings.join(u'\n').toStdString();
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// A page put in front of the rows shown goes in with one insertion at the top; any other list
// is refused untouched (and then takes the full comparison).
TEST_F(KeyedListModelTest, APagePutInFrontIsOneInsertion)
{
    struct Case {
        const char *before, *after;
        bool taken;
    };
    const Case cases[] = {
        {"C D", "A B C D", true},  {"", "A B", true}, {"C D", "C D", false}, // nothing new
        {"C D", "A D C", false}, // the rows shown in another order
        {"C D", "A C D*", false}, // a row shown has changed
        {"C D", "A C X", false}, // a row shown is gone
        {"C D", "C C D", false}, // a new row repeats a key shown
        {"C D", "A A C D", false}, // new rows repeat each other
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        model.setList(rows(c.before));
        Recorder rec(model);
        EXPECT_EQ(model.prependFrom(rows(c.after)), c.taken);
        EXPECT_EQ(model.rows(), c.taken ? rows(c.after) : rows(c.before));
        EXPECT_EQ(rec.shadow(), model.rows());
        EXPECT_EQ(rec.inserted, c.taken ? int(rows(c.after).size() - rows(c.before).size()) : 0);
        EXPECT_EQ(rec.removed + rec.moved + rec.changed + rec.resets, 0);
        if (c.taken) {
            EXPECT_EQ(model.rowOfKey(rows(c.after).back().id), int(rows(c.after).size()) - 1)
                << "the key index follows";
        }
    }
    EXPECT_TRUE(g_modelTestWarnings.isEmpty()) << g_modelTestWarnings.join(u'\n').toStdString();
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// Pages put in front with prependRows (the new rows only), mixed with the other changes: the key
// index must follow each step without being built again, and every key must find its row at
// once. Steps: "<A B" puts rows in front, ">A B" appends a page, "=A B" sets the whole list;
// a "<" step the model refuses leaves it untouched.
TEST_F(KeyedListModelTest, RowsPutInFrontAreFoundByKey)
{
    struct Case {
        std::vector<const char *> steps;
        const char *shown;
        const char *taken; // each "<" step in turn: 1 taken, 0 refused
    };
    const Case cases[] = {
        {{"=C D", "<A B"}, "A B C D", "1"},
        {{"=", "<A B"}, "A B", "1"}, // into an empty model
        {{"=E F", "<C D", "<A B"}, "A B C D E F", "11"},
        {{"=E F", "<C D", ">G H", "<A B"}, "A B C D E F G H", "11"}, // a page appended between
        {{"=E F", "<C D", ">D G"}, "C D E F G", "1"}, // the appended D is shown already
        {{"=E F", "<C D", "=C F", "<A"}, "A C F", "11"}, // rows removed between
        {{"=E F", "<C D", "=F E D C", "<B"}, "B F E D C", "11"}, // re-ordered between
        {{"=C D", "<A C"}, "C D", "0"}, // a key shown already
        {{"=C D", "<A A"}, "C D", "0"}, // a key twice
        {{"=C D", "<"}, "C D", "0"}, // nothing to put in
    };
    for (const Case &c : cases) {
        std::string trace;
        for (const char *s : c.steps)
            trace += std::string(s) + " | ";
        SCOPED_TRACE(trace);
        Model m([](const Row &r) { return r.id; });
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Warning);
        std::string taken;
        for (const char *s : c.steps) {
            const QList<Row> page = rows(s + 1);
            if (s[0] == '=') {
                m.setList(page);
            } else if (s[0] == '>') {
                m.appendPage(page, false);
            } else {
                Recorder rec(m);
                const QList<Row> before = m.rows();
                const bool took = m.prependRows(page);
                taken += took ? '1' : '0';
                EXPECT_EQ(m.rows(), took ? page + before : before);
                EXPECT_EQ(rec.shadow(), m.rows());
                EXPECT_EQ(rec.inserted, took ? int(page.size()) : 0);
                EXPECT_EQ(rec.removed + rec.moved + rec.changed + rec.resets, 0);
            }
            // Each key finds its row right after each step.
            for (int row = 0; row < m.rowCount(); ++row)
                ASSERT_EQ(m.rowOfKey(m.keyAt(row)), row) << "after " << s;
        }
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(m.rows(), rows(c.shown));
        for (char k = 'A'; k <= 'H'; ++k) {
            if (!m.containsKey(k))
                EXPECT_EQ(m.find(k), nullptr);
            else
                EXPECT_EQ(m.find(k)->id, k);
        }
    }
    EXPECT_TRUE(g_modelTestWarnings.isEmpty()) << g_modelTestWarnings.join(u'\n').toStdString();
}

} // namespace
} // namespace qv
