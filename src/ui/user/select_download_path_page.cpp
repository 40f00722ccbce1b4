/*
 * Lets the user walk through local folders and stores the one shown as the download folder. Rows,
 * the up button and Backspace all end in openFolder, which sets m_folder, drops m_rows and starts
 * a listing under a new number. listFolder runs that listing on the page's own thread and, back in
 * the coroutine, fills m_rows and asks for a build, unless a later number has been given out.
 * buildWidget draws from this state, with missing rows meaning that the listing still runs.
 * confirm needs only m_folder, so it works before the rows are there.
 */
#include "ui/user/select_download_path_page.h"

#include "databases/settings.h"
#include "framework/async.h"
#include "framework/ui/accessible_rows.h"
#include "framework/ui/row_gestures.h"
#include "framework/ui/row_text.h"
#include "framework/ui/theme_look.h"
#include "framework/ui/uniform_list_view.h"
#include "i18n/localization.h"
#include "router/navigator.h"
#include "ui/header/default_appbar.h"
#include "ui/user/user_settings_page.h"
#include "widget/common_widgets.h"
#include "widget/placeholder_widgets.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorofuture.h>

namespace qv {

// ---- row ------------------------------------------------------------------------------------

void LocalFolderItem::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect row = option.rect;
    p->save();
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus))
        p->fillRect(row, ThemeLook::focusRowFill(option.palette));
    const int icon = 24;
    // A style option may come without a widget; the null icon then paints nothing and its space
    // stays empty.
    const QIcon folderIcon = option.widget ? option.widget->style()->standardIcon(QStyle::SP_DirIcon) : QIcon();
    folderIcon.paint(p, QRect(row.left() + 16, row.top() + (row.height() - icon) / 2, icon, icon));
    // The text starts after margin, icon and gap and keeps 16 free at the right. In a row 400 wide
    // it begins at 52 and is 400 - 16 - 24 - 12 - 16 = 332 wide.
    const QRect text(row.left() + 16 + icon + 12, row.top(), row.width() - 16 - icon - 12 - 16, row.height());
    p->setPen(option.palette.color(QPalette::Text));
    p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                elideText(index.data(Qt::DisplayRole).toString(), option.fontMetrics, text.width()));
    p->setPen(option.palette.color(QPalette::Midlight));
    p->drawLine(text.left(), row.bottom(), row.right(), row.bottom());
    p->restore();
}

// ---- page -----------------------------------------------------------------------------------

SelectDownloadPathPage::SelectDownloadPathPage(const QDir &directory, QWidget *parent, ProviderContainer *container)
    : BaseStateWidget(parent, container), m_folder(QDir::cleanPath(directory.absolutePath()))
{
    setObjectName(QStringLiteral("selectDownloadPathPage"));
}

QStringList SelectDownloadPathPage::subfolders(const QString &folder)
{
    // Gives bare names, not paths; openRow joins them to m_folder. "." and ".." are left out, as
    // the way up has its own button. A folder that cannot be read gives an empty list, just like
    // one without subfolders. The function uses no member of the page, which lets it run on the
    // listing thread.
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
}

void SelectDownloadPathPage::buildWidget(BuildContext &context, WidgetRef &)
{
    // The first folder's listing; openFolder starts the others.
    context.useEffect([this] {
        // The number is raised before the call, so this listing is the current one until
        // openFolder raises it again.
        spawn(listFolder(m_folder, ++m_listing));
        return std::function<void()>();
    });
    const QString title = Localization::i18n(QStringLiteral("选择下载位置"));
    setAccessibleName(title);
    auto *column = context.layout<QVBoxLayout>();
    column->setSpacing(0);
    // The shared header takes its title's language and its arrow's colour when made.
    const QString headerKey = appbarLookKey(this);
    // The header is replaced only when its look has changed; the key is kept for comparison at the
    // next build.
    if (headerKey != m_headerKey) {
        setTopAppbar(this, defaultAppbar(this, QStringLiteral("选择下载位置"), {.isNeedBack = true}),
                     QStringLiteral("selectDownloadPathAppbar"));
        m_headerKey = headerKey;
    }

    // The folder stored now, as the download settings show it.
    auto *saved = context.child<QWidget>(QStringLiteral("savedRow"), column, [](QWidget *w) {
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(settingRow(w, QStringLiteral("savedInner"), nullptr));
    });
    const QString savedTitle = Localization::i18n(QStringLiteral("settingsFileDownloadSavePath"));
    // Read from the settings at each build, which is how a newly confirmed folder appears here
    // when the page stays open. Native separators are for display only; m_folder keeps Qt's
    // forward slashes.
    setRowTexts(saved, savedTitle, QDir::toNativeSeparators(Settings::defaultFileSavePath()));
    saved->findChild<QLabel *>(QStringLiteral("subtitle"))->setAccessibleName(savedTitle);
    context.child<QWidget>(QStringLiteral("savedDivider"), column, [](QWidget *w) { divide(w); });

    // The folder shown, with the way up to its parent.
    auto *place = context.child<QWidget>(QStringLiteral("folderRow"), column, [this](QWidget *w) {
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(8, 4, 16, 4);
        auto *upButton = new QToolButton(w);
        upButton->setObjectName(QStringLiteral("upButton"));
        upButton->setAutoRaise(true);
        upButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
        connect(upButton, &QToolButton::clicked, this, [this] { up(); });
        h->addWidget(upButton);
        auto *shown = new QLabel(w);
        shown->setObjectName(QStringLiteral("folderPath"));
        // A folder name may contain characters that look like markup, so it must not be read as
        // rich text.
        shown->setTextFormat(Qt::PlainText);
        shown->setWordWrap(true);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        h->addWidget(shown, 1);
    });
    auto *upButton = place->findChild<QToolButton *>(QStringLiteral("upButton"));
    upButton->setAccessibleName(Localization::i18n(QStringLiteral("上一级")));
    upButton->setToolTip(upButton->accessibleName());
    // Only the button is disabled at the root. Backspace in the list still calls up(), which
    // therefore makes the same check itself.
    upButton->setEnabled(!QDir(m_folder).isRoot());
    auto *shown = place->findChild<QLabel *>(QStringLiteral("folderPath"));
    shown->setText(QDir::toNativeSeparators(m_folder));
    shown->setAccessibleName(QDir::toNativeSeparators(m_folder));

    auto *loading = context.child<LoadingWidget>(QStringLiteral("loading"), column);
    m_list = context.child<UniformListView>(QStringLiteral("folderList"), column, [this](UniformListView *list) {
        // The name serves as the row's key, which works because the names within one folder are
        // unique.
        m_model = new LocalFolderListModel([](const QString &name) { return name; }, list);
        m_model->setRowText([](const QString &name) { return name; });
        list->setModel(m_model);
        list->setItemDelegate(new LocalFolderItem(list));
        // Lets the view measure one row for all of them, which keeps large folders quick. It holds
        // as long as the delegate gives all rows the same height.
        list->setUniformItemSizes(true);
        list->setMouseTracking(true);
        list->setFrameShape(QFrame::NoFrame);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        AccessibleRows rows;
        // Assistive tools may ask for a row that a newer listing no longer has, so an unknown row
        // gets an empty name.
        rows.name = [this](int row) { return row >= 0 && row < m_model->rowCount() ? m_model->at(row) : QString(); };
        rows.press = [this](int row) { openRow(row); };
        setAccessibleRows(list, std::move(rows));
        auto *gestures = new RowGestures(list);
        gestures->setKeys([this](QKeyEvent *event, int row) {
            if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && row >= 0) {
                openRow(row);
                return true;
            }
            // Needs no row, unlike Enter, so it also leads out of a folder without subfolders.
            if (event->key() == Qt::Key_Backspace) {
                up();
                return true;
            }
            return false;
        });
        connect(gestures, &RowGestures::tapped, this, [this](int row) { openRow(row); });
    });
    m_list->setAccessibleName(QDir::toNativeSeparators(m_folder));
    // Without rows the model is emptied, so the names of the folder just left do not stay in it
    // under the new path. A listed folder without subfolders shows an empty list and no loading
    // widget.
    m_model->setList(m_rows.value_or(QStringList()));
    loading->setVisible(!m_rows);
    m_list->setVisible(m_rows.has_value());

    auto *bar = context.child<QWidget>(QStringLiteral("bottomBar"), column, [this](QWidget *w) {
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(16, 8, 16, 12);
        auto *ok = new QPushButton(w);
        ok->setObjectName(QStringLiteral("confirmButton"));
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, [this] { spawn(confirm()); });
        h->addWidget(ok, 1);
    });
    auto *ok = bar->findChild<QPushButton *>(QStringLiteral("confirmButton"));
    ok->setText(Localization::i18n(QStringLiteral("确定")));
    ok->setAccessibleName(ok->text());
}

// The folder is taken by value, since m_folder may change while the coroutine waits. Numbers and
// not paths tell listings apart: going from A to B and back to A gives 1, 2 and 3, and the result
// of 1 is dropped although its path is shown again.
GuardedTask<> SelectDownloadPathPage::listFolder(QString folder, quint64 listing)
{
    const auto list = container().read(localSubfoldersProvider);
    // The worker gets copies of the function and the path, so it touches nothing of the page while
    // the user walks on.
    QFuture<QStringList> listed = m_lister.run([list, folder] { return list(folder); });
    // Waiting on a QFuture<void> waits for the end without fetching a result, which a listing
    // replaced before it ran does not have. The count is checked after that, before takeResult().
    QFuture<void> ended(listed);
    co_await ended;
    // The user walked on: the page waits for the folder it shows now (a listing replaced before
    // it ran ends without rows, and is always one the user walked away from).
    if (listing != m_listing || listed.resultCount() == 0)
        co_return;
    m_rows = listed.takeResult();
    markNeedsBuild();
}

void SelectDownloadPathPage::openFolder(const QString &path)
{
    // Absolute and clean, so "/home/a/../b" becomes "/home/b" and a trailing slash goes. up()
    // relies on this form.
    m_folder = QDir::cleanPath(QDir(path).absolutePath());
    m_rows.reset();
    spawn(listFolder(m_folder, ++m_listing));
    markNeedsBuild();
    // There is no list view before the first build. Scrolling up keeps the new folder from opening
    // at the old one's position.
    if (m_list)
        m_list->scrollToTop();
}

void SelectDownloadPathPage::openRow(int row)
{
    // The model is missing until the first build, and the row may come from outside, so both are
    // checked before at().
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return;
    openFolder(QDir(m_folder).filePath(m_model->at(row)));
}

void SelectDownloadPathPage::up()
{
    if (QDir(m_folder).isRoot())
        return;
    // Cuts off the last part of the path: "/home/a" gives "/home". With a trailing slash it would
    // give "/home/a" again, and the page would never move up.
    openFolder(QFileInfo(m_folder).absolutePath());
}

GuardedTask<> SelectDownloadPathPage::confirm()
{
    QCoro::Task<bool> storing = storeDownloadFolder(QPointer<QWidget>(this), m_folder);
    const bool stored = co_await std::move(storing);
    // A refused folder ends here, with the page open and the folder still shown, so the user can
    // choose another.
    if (!stored)
        co_return;
    markNeedsBuild(); // the stored folder, when the page stays
    // Only this page closes: not when the user went on to another screen meanwhile.
    Navigator *navigator = Navigator::of(this);
    // When the chooser is the only screen there is nothing to go back to: the page stays, and the
    // build asked for above shows the stored folder. Otherwise the opener receives true.
    if (navigator && navigator->canPop() && navigator->screenOf(this) == navigator->top())
        navigator->pop(true);
}

} // namespace qv
