// The English interface, read off the real widgets: the texts the screens keep in Chinese stay
// in Chinese, and the ones beside them that go through the catalogues are in English.
#include "../family_disk/family_fixture.h"
#include "await_task.h"
#include "paint_recorder.h"

#include "framework/ui/modal_route.h"
#include "i18n/my_i18n.h"
#include "ui/album/album_providers.h"
#include "ui/album/my_albums.h"
#include "ui/album/piazza_page.h"
#include "ui/file/cloud_file_list.h"
#include "ui/file/cloud_file_list_header.h"
#include "ui/user/family_disk/my_family_disk_page.h"

#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QToolTip>

using namespace qv;
using namespace qv::test;

namespace {

// Gathers the texts of several screens first and compares them at the end in one table, so that a
// single run names each text that differs. The header, the plaza, the album form and the family
// disk are put into the same window one after the other, while a plaza tile is painted into a
// recorder and asked for its tip, as its texts are drawn and not held by child widgets. The locale
// is shared state: the test sets it to English before it builds anything, and the teardown puts it
// back to Chinese. The listed rows are plain records built in memory.
CloudFileRow listedFile(qint64 id)
{
    CloudFileData d;
    d.fileId = id;
    d.title = QStringLiteral("f%1.txt").arg(id);
    d.type = 10;
    return std::make_shared<const CloudFileData>(d);
}

} // namespace

class ShownTextsTest : public FamilyTest
{
protected:
    // The translations object is reached statically and outlives the test, so a locale left at
    // English would show in the tests that follow.
    void TearDown() override
    {
        MyI18n::translations().setLocale(QStringLiteral("zh"));
        FamilyTest::TearDown();
    }

    // What a plaza tile draws for an album whose cover cannot be loaded, and the tip over its
    // save control.
    struct Tile {
        QStringList drawn;
        // Stays empty if no point of the tile gave a tip, which then differs from the expected
        // text in the table.
        QString saveTip;
    };
    Tile plazaTile()
    {
        AlbumData album;
        album.id = 9;
        album.title = QStringLiteral("album");
        // A list with one address that names a local file that is not there, so loading the cover
        // fails without the network.
        album.img = QStringLiteral(R"(["file:///not/a/picture.png"])");
        PlazaListModel plaza([](const AlbumData &a) { return a.id; });
        plaza.setList({album}, false);
        QListView view(window.get());
        view.setModel(&plaza);
        AlbumItemWidget tile;
        QStyleOptionViewItem option;
        option.font = view.font();
        option.palette = view.palette();
        // The height depends on the width, so the width of 400 is set first, sizeHint() is asked,
        // and its height completes the rectangle.
        option.rect = QRect(0, 0, 400, 0);
        option.rect.setHeight(tile.sizeHint(option, plaza.index(0)).height());
        Tile out;
        // Takes the place of a pixmap and keeps the strings that are drawn. The painter is ended
        // before they are read.
        PaintRecorder device;
        QPainter p(&device);
        tile.paint(&p, option, plaza.index(0));
        p.end();
        out.drawn = device.texts();
        // Tries points on a grid of 4 pixels, column by column from the bottom up, and asks
        // areaAt() what lies there. The save control is found wherever the layout puts it, and the
        // search stops at the first tip.
        for (int x = 0; x < option.rect.width() && out.saveTip.isEmpty(); x += 4)
            for (int y = option.rect.bottom(); y > 0 && out.saveTip.isEmpty(); y -= 4)
                if (AlbumItemWidget::areaAt(option.rect, album, option.font, QPoint(x, y))
                    == AlbumItemWidget::Area::save) {
                    // The tip is asked for with the same kind of event that a resting pointer
                    // produces, sent straight to the delegate.
                    QHelpEvent event(QEvent::ToolTip, QPoint(x, y), view.viewport()->mapToGlobal(QPoint(x, y)));
                    if (tile.helpEvent(&event, &view, option, plaza.index(0)) && QToolTip::isVisible())
                        out.saveTip = QToolTip::text();
                    // Hidden again so that the tip does not remain for later checks.
                    QToolTip::hideText();
                }
        return out;
    }
};

TEST_F(ShownTextsTest, EnglishInterfaceKeepsTheTextsWrittenInChinese)
{
    // The family is created before its page is opened, so the signed-in user is its administrator
    // and is offered the icon actions.
    createFamily();
    awaitTask(MyI18n::loadTranslations());
    MyI18n::translations().setLocale(QStringLiteral("en"));

    // The selection header with two rows selected and every operation offered.
    CloudFileListModel model;
    // Two rows, all selected below, give the count "2个" in the table.
    model.setRows({listedFile(1), listedFile(2)});
    CloudFileSelection selection(&model);
    selection.setMode(true);
    selection.setSelectAll(true);
    using S = SelectionOperation;
    // Stands on the stack although the window is its parent. It is declared after the selection
    // and the model it uses, so it is destroyed before them.
    CloudFileListHeader header(&selection,
                               {S::share, S::play, S::pause, S::download, S::move, S::star, S::resume, S::delete_}, {},
                               true, window.get());
    turn();
    const auto tip = [&](S op) { return header.button(op)->toolTip(); };

    // The plaza, before and after its sort button is pressed, and one of its tiles.
    auto *plaza = new PiazzaPage(window.get());
    plaza->resize(window->size());
    plaza->show();
    // Waits for the end of loading as well as for the model, since the sort button is pressed
    // next.
    ASSERT_TRUE(waitFor([&] { return !c().notifier(albumItemProviders).loading && plaza->model(); }));
    turn();
    const QString popular = plaza->sortButton()->text();
    plaza->sortButton()->click();
    // The outcome of this wait is not checked here. If the text never changes, latest equals
    // popular and the table reports it.
    waitFor([&] { return plaza->sortButton()->text() != popular; });
    const QString latest = plaza->sortButton()->text();
    const Tile tile = plazaTile();

    // Album creation.
    auto *create = new CreateAlbumPage(7, QStringLiteral("f7.txt"), window.get());
    create->show();
    turn();

    // The family disk's icon actions, as its administrator sees them.
    spawn(router->push(QStringLiteral("/myFamilyDisk")));
    // Pushing ends only when the page is left, so it was started without being awaited, and the
    // loaded members are the sign that the page is ready.
    MyFamilyDiskPage *family = nullptr;
    ASSERT_TRUE(waitFor([&] {
        family = topPage<MyFamilyDiskPage>(window.get());
        return family && family->disk() && !family->disk()->members.isEmpty();
    }));
    turn();
    // Waits for a choice in the sheet, so it too is only started. Its buttons are read while it is
    // open.
    spawn(family->_changeIcon());
    ASSERT_TRUE(waitButton(QStringLiteral("action1")));
    const auto action = [&](const char *name) { return waitButton(QString::fromLatin1(name))->text(); };

    // The tile also draws other texts, so only those with "图片" are kept; they are joined with a
    // bar, and a second match would show up as a difference.
    const struct {
        const char *where;
        QString shown;
        QString expected;
    } cases[] = {
        {"selection header: share", tip(S::share), QStringLiteral("Share")},
        {"selection header: play", tip(S::play), QStringLiteral("播放")},
        {"selection header: pause", tip(S::pause), QStringLiteral("Pause")},
        {"selection header: download", tip(S::download), QStringLiteral("Download")},
        {"selection header: move", tip(S::move), QStringLiteral("移动")},
        {"selection header: star", tip(S::star), QStringLiteral("星标")},
        {"selection header: resume", tip(S::resume), QStringLiteral("恢复")},
        {"selection header: delete", tip(S::delete_), QStringLiteral("Delete")},
        {"selection header: count", header.findChild<QLabel *>(QStringLiteral("selectionCount"))->text(),
         QStringLiteral("2个")},
        {"selection header: select all", header.findChild<QPushButton *>(QStringLiteral("selectAll"))->text(),
         QStringLiteral("Select all")},
        {"plaza: sort, most popular", popular, QStringLiteral("最受欢迎")},
        {"plaza: sort, latest", latest, QStringLiteral("最新分享")},
        {"plaza tile: failed cover", tile.drawn.filter(QStringLiteral("图片")).join(u'|'),
         QStringLiteral("图片加载失败")},
        {"plaza tile: save tip", tile.saveTip, QStringLiteral("保存分享")},
        {"album creation: title hint", create->titleField()->placeholderText(), QStringLiteral("标题")},
        {"album creation: description hint", create->descriptionField()->placeholderText(),
         QStringLiteral("描述(这很重要)")},
        {"album creation: share", create->findChild<QPushButton *>(QStringLiteral("shareButton"))->text(),
         QStringLiteral("Share")},
        {"family icon: restore default", action("action0"), QStringLiteral("还原默认")},
        {"family icon: upload picture", action("action1"), QStringLiteral("上传图片")},
    };
    for (const auto &k : cases)
        EXPECT_EQ(k.shown, k.expected) << k.where;

    // Closes the icon sheet and waits until it is gone, so the started action ends before the
    // objects on the stack do.
    ModalRoute::top(window.get())->dismiss();
    ASSERT_TRUE(waitFor([&] { return ModalRoute::top(window.get()) == nullptr; }));
}
