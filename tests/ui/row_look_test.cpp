// The painted rows' trailing part and second line: the cross-fade between the more button and the
// check box by row kind, the tips of painted controls, the bin's own rows, the fills behind
// selected and focused rows, where the second line's icons stand, and download rows that answer
// from memory whether a download waits for the network.
#include "../app/app_fixture.h"
#include "../framework_ui/fixture.h"
#include "paint_recorder.h"
#include "await_task.h"

#include "data/album_data.h"
#include "databases/settings.h"
#include "framework/ui/row_trailing.h"
#include "framework/ui/theme_look.h"
#include "i18n/localization.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "theme/theme_apply.h"
#include "theme/theme_builder.h"
#include "ui/album/piazza_page.h"
#include "ui/file/cloud_file_list.h"
#include "ui/file/dirty_task_page.h"
#include "ui/transfer/transfer_rows.h"

#include <QHelpEvent>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolTip>

#include <cmath>
#include <functional>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

constexpr int kRowWidth = 400;
const QRect kRow(0, 0, kRowWidth, CloudFileRowDelegate::kRowHeight);

// The opacities of the more button (its drawn icon) and the check box painted in a row's trailing
// part (none: not painted).
struct Trailing {
    std::optional<qreal> more, check;
};

using Painted = QList<PaintRecorder::Item>;

Trailing trailingOf(const Painted &items)
{
    Trailing t;
    const int left = kRow.right() - kRowTrailingWidth;
    for (const auto &item : items) {
        if (item.rect.left() < left)
            continue;
        if (item.kind == PaintRecorder::Kind::picture && !t.more)
            t.more = item.opacity;
        else if (item.kind == PaintRecorder::Kind::shape && !t.check)
            t.check = item.opacity;
    }
    return t;
}

CloudFileData record(qint64 id, FileType type, int level = 2)
{
    CloudFileData d;
    d.fileId = id;
    d.title = QStringLiteral("row %1").arg(id);
    d.type = qint64(type);
    d.level = level;
    d.length = 1000;
    return d;
}

// The transfer rows both row-look tables show: an upload finished and failed, a download under
// way and finished.
struct TransferRecords {
    CloudFileData finishedUpload = with(record(3, FileType::video), FileOperation::normal);
    CloudFileData failedUpload = with(record(4, FileType::video), FileOperation::fail);
    CloudFileData downloading = with(record(6, FileType::video), FileOperation::download, 100);
    CloudFileData downloaded = with(record(7, FileType::video), FileOperation::normal);

private:
    static CloudFileData with(CloudFileData d, FileOperation operation, qint64 has = 0)
    {
        d.operation = int(operation);
        d.has = has;
        return d;
    }
};

// A list of one kind of row, shown, with a more action.
struct RowKind {
    const char *name;
    CloudFileRow row;
    // Installs the row's delegate or policy on the list; none: the list's own file rows.
    std::function<void(CloudFileList &, CloudFileSelection &)> install;
};

std::function<void(CloudFileList &, CloudFileSelection &)> transferRows(TransferRowDelegate::Kind kind)
{
    return [kind](CloudFileList &list, CloudFileSelection &selection) {
        auto *delegate = new TransferRowDelegate(kind, &selection);
        list.setRowDelegate(delegate, delegate->policy());
    };
}

} // namespace

class RowLookTest : public UiFixture
{
protected:
    // Download rows read their preferences.
    void SetUp() override
    {
        UiFixture::SetUp();
        ASSERT_TRUE(home.isValid());
        awaitTask(Settings::initAppData(home.path() + QStringLiteral("/prefs.json"),
                                        std::make_shared<MemorySecureStore>()));
    }
    void TearDown() override
    {
        Settings::shutdown();
        UiFixture::TearDown();
    }

    struct Shown {
        std::unique_ptr<CloudFileListModel> model;
        std::unique_ptr<CloudFileSelection> selection;
        CloudFileList *list;
    };

    Shown show(const RowKind &kind)
    {
        Shown s;
        s.model = std::make_unique<CloudFileListModel>();
        s.model->setRows({kind.row});
        s.selection = std::make_unique<CloudFileSelection>(s.model.get());
        s.list = new CloudFileList(s.model.get(), s.selection.get(), window.get());
        s.list->setOnMore([](CloudFileRow, QPoint) { });
        if (kind.install)
            kind.install(*s.list, *s.selection);
        s.list->setGeometry(0, 0, kRowWidth, 300);
        s.list->show();
        turn();
        return s;
    }

    QTemporaryDir home;

    static Painted paint(const Shown &s)
    {
        PaintRecorder device;
        QPainter p(&device);
        QStyleOptionViewItem option;
        option.rect = kRow;
        option.widget = s.list->view();
        option.font = s.list->view()->font();
        option.palette = s.list->view()->palette();
        s.list->view()->itemDelegate()->paint(&p, option, s.model->index(0));
        p.end();
        return device.items;
    }
};

// Entering the selection mode: each kind of row fades from its more button to its check box for
// its own time (rows whose look names no fade switch at once); halfway both show at partial
// opacity, after it only the check box, and the fade's timer has stopped.
TEST_F(RowLookTest, TrailingPartFadesForItsRowKindsTime)
{
    const TransferRecords t;
    const CloudFileData &finishedUpload = t.finishedUpload, &failedUpload = t.failedUpload,
                        &downloading = t.downloading, &downloaded = t.downloaded;
    const struct {
        RowKind kind;
        std::chrono::milliseconds fade;
    } cases[] = {
        {{"file row", std::make_shared<const CloudFileData>(record(1, FileType::video)), {}}, 100ms},
        {{"folder row", std::make_shared<const CloudFileData>(record(2, FileType::folder)), {}}, 666ms},
        {{"finished upload", std::make_shared<const UploadCloudFile>(finishedUpload),
          transferRows(TransferRowDelegate::Kind::transfer)},
         666ms},
        {{"failed upload", std::make_shared<const CloudFileData>(failedUpload),
          transferRows(TransferRowDelegate::Kind::transfer)},
         0ms},
        {{"cloud download task", std::make_shared<const CloudDownloadFile>(record(5, FileType::video)),
          transferRows(TransferRowDelegate::Kind::transfer)},
         0ms},
        {{"unfinished download", std::make_shared<const DownloadCloudFile>(downloading),
          transferRows(TransferRowDelegate::Kind::download)},
         666ms},
        {{"finished download", std::make_shared<const DownloadCloudFile>(downloaded),
          transferRows(TransferRowDelegate::Kind::download)},
         666ms},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind.name);
        const Shown s = show(c.kind);
        RowTrailingFade *fade = RowTrailingFade::of(s.list->view());
        ASSERT_NE(fade, nullptr);
        Trailing t = trailingOf(paint(s));
        EXPECT_EQ(t.more, 1.0);
        EXPECT_FALSE(t.check);

        s.selection->setMode(true);
        if (c.fade.count() > 0) {
            clock.advance(c.fade / 2);
            t = trailingOf(paint(s));
            ASSERT_TRUE(t.more && t.check) << "halfway both controls show";
            EXPECT_NEAR(*t.more, 0.5, 0.05);
            EXPECT_NEAR(*t.check, 0.5, 0.05);
            clock.advance(c.fade / 2 - 1ms);
            t = trailingOf(paint(s));
            EXPECT_TRUE(t.more && *t.more > 0) << "the fade lasts its whole time";
        }
        clock.advance(c.fade + RowTrailingFade::kFrame * 2);
        turn();
        t = trailingOf(paint(s));
        EXPECT_FALSE(t.more);
        EXPECT_EQ(t.check, 1.0);
        EXPECT_FALSE(fade->running()) << "no timer once every row has faded";
        delete s.list;
    }
}

// The fade lasts as long as its row kind says even when the fade's first frame comes before any
// row was painted (a list scrolled away or covered): it is not cut short for want of a paint.
TEST_F(RowLookTest, TrailingFadeRunsItsTimeWhenNoRowWasPaintedYet)
{
    const Shown s = show({"folder row", std::make_shared<const CloudFileData>(record(2, FileType::folder)), {}});
    s.list->hide(); // nothing paints the rows until the test does
    RowTrailingFade *fade = RowTrailingFade::of(s.list->view());
    ASSERT_NE(fade, nullptr);
    s.selection->setMode(true);
    clock.advance(RowTrailingFade::kFrame * 2);
    EXPECT_TRUE(fade->running()) << "frames before the first paint do not end the fade";
    clock.advance(CloudFileRowDelegate::kFolderFade / 2 - RowTrailingFade::kFrame * 2);
    const Trailing t = trailingOf(paint(s));
    ASSERT_TRUE(t.more && t.check) << "halfway both controls show";
    EXPECT_NEAR(*t.check, 0.5, 0.05);
    clock.advance(CloudFileRowDelegate::kFolderFade);
    turn();
    EXPECT_FALSE(fade->running());
    delete s.list;
}

// The more button is the drawn icon in the row's text colour (greyed when it does nothing now),
// whatever the scheme: no glyph of the row's font.
TEST_F(RowLookTest, MoreButtonIsTheDrawnIconInTheTextColour)
{
    const struct {
        const char *name;
        QColor window, text, disabled;
    } schemes[] = {
        {"light", QColor(0xfa, 0xfa, 0xfa), QColor(0x1c, 0x1b, 0x1f), QColor(0x9e, 0x9e, 0x9e)},
        {"dark", QColor(0x12, 0x12, 0x14), QColor(0xe6, 0xe1, 0xe5), QColor(0x61, 0x61, 0x61)},
    };
    for (const auto &scheme : schemes) {
        QPalette pal;
        pal.setColor(QPalette::Text, scheme.text);
        pal.setColor(QPalette::Disabled, QPalette::Text, scheme.disabled);
        for (const bool enabled : {true, false}) {
            SCOPED_TRACE(std::string(scheme.name) + (enabled ? ", enabled" : ", disabled"));
            QImage image(kRowTrailingWidth, CloudFileRowDelegate::kRowHeight, QImage::Format_ARGB32_Premultiplied);
            image.fill(scheme.window);
            QPainter p(&image);
            p.setFont(QFont()); // a font without the glyph must not matter
            paintRowTrailing(&p, image.rect(), RowTrailing::more, pal, false, enabled);
            p.end();
            // The middle dot sits at the centre of the trailing part; the corners stay empty.
            const QColor ink = enabled ? scheme.text : scheme.disabled;
            const QColor centre = image.pixelColor(image.rect().center());
            EXPECT_LE(std::abs(centre.red() - ink.red()) + std::abs(centre.green() - ink.green())
                          + std::abs(centre.blue() - ink.blue()),
                      6)
                << centre.name().toStdString();
            EXPECT_EQ(image.pixelColor(2, 2), scheme.window);
        }
        // Painted as a picture, never as text.
        PaintRecorder device;
        QPainter p(&device);
        paintRowTrailing(&p, kRow, RowTrailing::more, pal, false);
        p.end();
        ASSERT_EQ(device.items.size(), 1);
        EXPECT_EQ(device.items.first().kind, PaintRecorder::Kind::picture);
    }
}

// Leaving the selection mode halfway through a fade turns the rows back from where they stand.
TEST_F(RowLookTest, TrailingFadeTurnedBackStartsFromWhereItStood)
{
    const Shown s = show({"folder row", std::make_shared<const CloudFileData>(record(2, FileType::folder)), {}});
    s.selection->setMode(true);
    clock.advance(500ms);
    s.selection->setMode(false);
    const Trailing t = trailingOf(paint(s));
    ASSERT_TRUE(t.more && t.check);
    EXPECT_NEAR(*t.check, 500.0 / 666, 0.05) << "the check box does not jump back to full";
    clock.advance(666ms);
    turn();
    EXPECT_EQ(trailingOf(paint(s)).more, 1.0);
    EXPECT_FALSE(trailingOf(paint(s)).check);
}

// The tips of painted controls: over a transfer or download row's more button "更多", over the
// plaza's save control "保存分享"; elsewhere, and over a row without a more button, none.
TEST_F(RowLookTest, PaintedControlsAnswerTooltipEvents)
{
    CloudFileData failedUpload = record(4, FileType::video);
    failedUpload.operation = int(FileOperation::fail);
    CloudFileData queuedUpload = failedUpload;
    queuedUpload.operation = int(FileOperation::queue);
    CloudFileData downloading = record(6, FileType::video);
    downloading.operation = int(FileOperation::download);
    const QString more = Localization::i18n(QStringLiteral("更多"));
    const QPoint onTrailing(kRow.right() - kRowTrailingWidth / 2, kRow.center().y());
    const QPoint onTitle(100, kRow.center().y());
    const struct {
        RowKind kind;
        QPoint at;
        QString tip;
    } cases[] = {
        {{"failed upload", std::make_shared<const CloudFileData>(failedUpload),
          transferRows(TransferRowDelegate::Kind::transfer)},
         onTrailing,
         more},
        {{"failed upload, on its title", std::make_shared<const CloudFileData>(failedUpload),
          transferRows(TransferRowDelegate::Kind::transfer)},
         onTitle,
         {}},
        {{"queued upload: no more button", std::make_shared<const CloudFileData>(queuedUpload),
          transferRows(TransferRowDelegate::Kind::transfer)},
         onTrailing,
         {}},
        {{"download", std::make_shared<const DownloadCloudFile>(downloading),
          transferRows(TransferRowDelegate::Kind::download)},
         onTrailing,
         more},
        {{"cloud download task", std::make_shared<const CloudDownloadFile>(record(5, FileType::video)),
          transferRows(TransferRowDelegate::Kind::cloudDownload)},
         onTrailing,
         more},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind.name);
        const Shown s = show(c.kind);
        QListView *view = s.list->view();
        const QPoint at = view->visualRect(s.model->index(0)).topLeft() + c.at;
        QHelpEvent event(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        // Answered: the view's event handler says whether its delegate showed a tip.
        const bool shown = QCoreApplication::sendEvent(view->viewport(), &event);
        EXPECT_EQ(shown && QToolTip::isVisible() ? QToolTip::text() : QString(), c.tip);
        QToolTip::hideText();
        delete s.list;
        turn();
    }

    // The plaza's tile: the save control has its tip, the rest of the tile none.
    PlazaListModel plaza([](const AlbumData &a) { return a.id; });
    AlbumData album;
    album.id = 9;
    album.title = QStringLiteral("album");
    plaza.setList({album}, false);
    QListView view(window.get());
    view.setModel(&plaza);
    AlbumItemWidget tile;
    QStyleOptionViewItem option;
    option.font = view.font();
    option.rect = QRect(0, 0, kRowWidth, 0);
    option.rect.setHeight(tile.sizeHint(option, plaza.index(0)).height());
    const QRect save = [&] {
        // The save control sits right of the like control on the last line.
        for (int x = 0; x < kRowWidth; x += 4)
            for (int y = option.rect.bottom(); y > 0; y -= 4)
                if (AlbumItemWidget::areaAt(option.rect, album, option.font, QPoint(x, y))
                    == AlbumItemWidget::Area::save)
                    return QRect(x, y, 1, 1);
        return QRect();
    }();
    ASSERT_FALSE(save.isNull());
    for (const auto &[at, tip] : {std::pair{save.topLeft(), QStringLiteral("保存分享")},
                                  std::pair{QPoint(kRowWidth / 2, 10), QString()}}) {
        QHelpEvent event(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        const bool shown = tile.helpEvent(&event, &view, option, plaza.index(0));
        EXPECT_EQ(shown && QToolTip::isVisible() ? QToolTip::text() : QString(), tip);
        QToolTip::hideText();
        turn();
    }
}

// The bin's own rows: no heart; outside the selection no trailing part at all; in it a check box
// on every file, whatever its level, and on user folders only; a long press starts the selection
// on any entry.
TEST_F(RowLookTest, BinRowsCheckEveryFileAndUserFoldersAndShowNoHeart)
{
    const auto binRows = [](CloudFileList &list, CloudFileSelection &) {
        list.setOptions({.dividers = true, .longPressSelection = true, .showStar = false});
        list.setRowPolicy(DirtyTaskPage::rowPolicy());
    };
    const auto entry = [](qint64 id, FileType type, int level) {
        CloudFileData d = record(id, type, level);
        d.star = 1;
        return std::make_shared<const DirtyCloudFile>(d);
    };
    const struct {
        const char *name;
        CloudFileRow row;
        bool check;
    } cases[] = {
        {"user file", entry(1, FileType::video, 2), true},
        {"system file", entry(2, FileType::txt, 1), true},
        {"user folder", entry(3, FileType::folder, 2), true},
        {"family disk folder", entry(4, FileType::folder, 5), false},
        {"system folder", entry(5, FileType::folder, 1), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Shown s = show({c.name, c.row, binRows});
        const auto icons = [](const Painted &items) {
            int n = 0;
            for (const auto &item : items)
                n += item.kind == PaintRecorder::Kind::picture && item.rect.left() > 16 + 50;
            return n;
        };
        const Painted outside = paint(s);
        EXPECT_EQ(icons(outside), 0) << "no heart on a starred entry";
        EXPECT_FALSE(trailingOf(outside).more || trailingOf(outside).check);

        s.list->longPressRow(0);
        EXPECT_TRUE(s.selection->mode());
        EXPECT_EQ(s.selection->count(), 1);
        const Trailing inside = trailingOf(paint(s));
        EXPECT_FALSE(inside.more);
        EXPECT_EQ(inside.check.has_value(), c.check);
        if (c.check) {
            EXPECT_EQ(*inside.check, 1.0) << "shown at once, no fade";
        }
        delete s.list;
    }
}

// Every kind of row paints the theme's one fill behind a selected row and its one fill behind the
// focused row, in every built-in scheme, light and dark, and the row's text in the theme's text
// colour reads on both (contrast of at least 4.5).
TEST_F(RowLookTest, SelectedAndFocusedRowsTakeTheThemesFillsInEveryScheme)
{
    const TransferRecords t;
    const CloudFileData &finishedUpload = t.finishedUpload, &failedUpload = t.failedUpload,
                        &downloading = t.downloading, &downloaded = t.downloaded;
    const RowKind kinds[] = {
        {"file row", std::make_shared<const CloudFileData>(record(1, FileType::video)), {}},
        {"folder row", std::make_shared<const CloudFileData>(record(2, FileType::folder)), {}},
        {"finished upload", std::make_shared<const UploadCloudFile>(finishedUpload),
         transferRows(TransferRowDelegate::Kind::transfer)},
        {"failed upload", std::make_shared<const CloudFileData>(failedUpload),
         transferRows(TransferRowDelegate::Kind::transfer)},
        {"cloud download task", std::make_shared<const CloudDownloadFile>(record(5, FileType::video)),
         transferRows(TransferRowDelegate::Kind::transfer)},
        {"unfinished download", std::make_shared<const DownloadCloudFile>(downloading),
         transferRows(TransferRowDelegate::Kind::download)},
        {"finished download", std::make_shared<const DownloadCloudFile>(downloaded),
         transferRows(TransferRowDelegate::Kind::download)},
    };
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const auto contrast = [&](const QColor &a, const QColor &b) {
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    // The fill where nothing else is drawn: the row's top left corner, before its picture.
    const QPoint bare(4, 4);
    for (const RowKind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        const Shown s = show(kind);
        for (const Brightness brightness : {Brightness::light, Brightness::dark})
            for (int id = 0; id < kBuiltInSchemeCount; ++id) {
                SCOPED_TRACE((brightness == Brightness::dark ? "dark scheme " : "light scheme ") + std::to_string(id));
                SchemeDescription d;
                d.brightness = brightness;
                d.builtInId = id;
                const QPalette palette = ThemeApply::paletteOf(ThemeBuilder::toTheme(d));
                const auto fillOf = [&](bool focused) {
                    QImage image(kRow.size(), QImage::Format_ARGB32_Premultiplied);
                    image.fill(Qt::transparent);
                    QPainter p(&image);
                    QStyleOptionViewItem option;
                    option.rect = kRow;
                    option.widget = s.list->view();
                    option.font = s.list->view()->font();
                    option.palette = palette;
                    if (focused)
                        option.state |= QStyle::State_HasFocus;
                    s.list->view()->itemDelegate()->paint(&p, option, s.model->index(0));
                    p.end();
                    return image.pixelColor(bare);
                };
                s.selection->setMode(false);
                const QColor focus = fillOf(true);
                EXPECT_EQ(focus.rgba(), ThemeLook::focusRowFill(palette).rgba()) << "focused";
                s.selection->setMode(true);
                s.selection->toggle(0);
                ASSERT_EQ(s.selection->count(), 1);
                const QColor selected = fillOf(false);
                EXPECT_EQ(selected.rgba(), ThemeLook::selectedRowFill(palette).rgba()) << "selected";
                EXPECT_NE(focus.rgba(), selected.rgba()) << "focus and selection are told apart";
                for (const QColor &fill : {focus, selected})
                    EXPECT_GE(contrast(palette.color(QPalette::Text), fill), 4.5) << qPrintable(fill.name());
            }
        delete s.list;
    }
}

// The second line's icons: a finished upload keeps its heart and upload icon at the line's left
// end, before the size and state that stand at its right; a finished download shows no heart.
TEST_F(RowLookTest, FinishedRowsKeepTheirIconsLeftAndDownloadsShowNoHeart)
{
    CloudFileData upload = record(3, FileType::video);
    upload.operation = int(FileOperation::normal);
    upload.star = 1;
    CloudFileData downloaded = record(7, FileType::video);
    downloaded.operation = int(FileOperation::normal);
    downloaded.star = 1;
    const struct {
        RowKind kind;
        int icons;
    } cases[] = {
        {{"finished upload", std::make_shared<const UploadCloudFile>(upload),
          transferRows(TransferRowDelegate::Kind::transfer)},
         2},
        {{"finished download", std::make_shared<const DownloadCloudFile>(downloaded),
          transferRows(TransferRowDelegate::Kind::download)},
         0},
    };
    const int pictureRight = 16 + 50, textLeft = pictureRight + 12;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind.name);
        const Shown s = show(c.kind);
        const Painted items = paint(s);
        QList<QRectF> icons;
        qreal firstText = kRow.right();
        for (const auto &item : items) {
            if (item.rect.left() >= kRow.right() - kRowTrailingWidth)
                continue; // the trailing part
            if (item.kind == PaintRecorder::Kind::picture && item.rect.left() > pictureRight)
                icons << item.rect;
            else if (item.kind == PaintRecorder::Kind::text && item.rect.top() > kRow.center().y() + 4)
                firstText = std::min(firstText, item.rect.left());
        }
        ASSERT_EQ(icons.size(), c.icons);
        for (const QRectF &icon : icons) {
            EXPECT_LT(icon.left(), textLeft + 2 * (TransferRowDelegate::kIconSize + 3)) << "at the line's left end";
            EXPECT_LT(icon.right(), firstText) << "before the texts";
        }
        if (c.icons > 0) {
            EXPECT_GT(firstText, textLeft + 120) << "the size and state stand at the right";
        }
        delete s.list;
    }
}

// Whether a paused download waits for the network is asked at every paint of its row: answered
// from memory, which the settings' own setter keeps up to date, never from the preferences.
class RememberedStopsTest : public AppHomeTest
{
};

TEST_F(RememberedStopsTest, DownloadRowsAskMemoryNotThePreferences)
{
    openSettings();
    CloudFileData paused = record(7, FileType::video);
    paused.operation = int(FileOperation::pause);
    const DownloadCloudFile row(paused);
    const TransferRowDelegate delegate(TransferRowDelegate::Kind::download, nullptr);
    const auto waits = [&] {
        return delegate.policy().describe(row).contains(Localization::i18n(QStringLiteral("等待网络连接")));
    };
    EXPECT_FALSE(waits());
    awaitTask(Settings::unexpectedStopDownloadCloudFile({QStringLiteral("3"), QStringLiteral("7")}));
    EXPECT_TRUE(waits());
    // Written past the settings: a row that read the preferences at each paint would follow.
    awaitTask(Settings::preferences().setStringList(QStringLiteral("unexpectedStopDownloadCloudFileKey"), {}));
    EXPECT_TRUE(waits());
    awaitTask(Settings::unexpectedStopDownloadCloudFile({QStringLiteral("3")}));
    EXPECT_FALSE(waits());
}
