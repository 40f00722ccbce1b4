/*
 * Shows the play history, with a search by title, a clear-all action and a sheet that deletes one
 * record. The build watches the log provider and copies its shown records into the list model, so
 * the search publishes to that provider and leaves the list alone. A click on a row's three dots
 * brings up the sheet; elsewhere it opens the file, from the local row when there is one and else
 * after asking the service. Dialogs and requests run as coroutines started with spawn(), as a Qt
 * slot can't wait for them.
 */
#include "ui/history/open_log_page.h"

#include "databases/dao/dao_providers.h"
#include "framework/async.h"
#include "framework/guarded_task.h"
#include "framework/ui/dialogs.h"
#include "framework/ui/modal_route.h"
#include "framework/ui/row_text.h"
#include "framework/ui/theme_look.h"
#include "i18n/localization.h"
#include "ui/file/disk_dialogs.h"
#include "ui/header/default_appbar.h"
#include "ui/history/open_log_view_model.h"
#include "ui/open_file/open_cloud_file_executor.h"
#include "utils/cloud_file_utils.h"
#include "services/open_log_manager.h"
#include "utils/time_utils.h"
#include "widget/cloud_file_image.h"
#include "widget/placeholder_widgets.h"
#include "widget/common_widgets.h"
#include "widget/svg_widget.h"
#include "widget/ximage.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {

// The cast is unchecked, so the index must be valid and come straight from an OpenLogListModel,
// not from a proxy. Code that runs on past the call has to copy the record.
const OpenLog &recordAt(const QModelIndex &index)
{
    return static_cast<const OpenLogListModel *>(index.model())->at(index.row());
}

// Up to maxLines lines of text in width, the last one cut with an ellipsis.
QString elidedLines(const QString &text, const QFont &font, int width, int maxLines)
{
    return elideLines(text, font, width, maxLines).lines.join(QLatin1Char('\n')).trimmed();
}

} // namespace

// ---- row ------------------------------------------------------------------------------------

OpenLogItemDelegate::OpenLogItemDelegate(QObject *parent) : FixedRowDelegate(parent), m_images(new CloudFileImage(this))
{
}

// The position is already in the unit durationText() takes, while the length is a thousand times
// finer: position 75 and length 600000 give the texts for 75 and 600 joined by a slash. Position 0
// gives an empty text, and paint() then draws no progress.
QString OpenLogItemDelegate::progressText(const OpenLog &record)
{
    if (record.position == 0)
        return {};
    return OpenLogViewModel::durationText(record.position) + QLatin1Char('/')
        + OpenLogViewModel::durationText(record.length / 1000);
}

void OpenLogItemDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const OpenLog &r = recordAt(index);
    const QRect row = option.rect;
    // The view paints its rows with one painter, so pen, font and hints must be put back by the
    // restore() at the end; a return in between would carry them into the next row.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver)
        p->fillRect(row, ThemeLook::focusRowFill(option.palette));

    // The record's picture, 50 by 50 with radius 5; its kind's placeholder until it comes.
    const QRect thumb(row.left() + 12, row.top() + (row.height() - 50) / 2, 50, 50);
    m_images->paintPicture(p, thumb, CloudFileImage::usableLink(r.img), Ximage::placeholder(FileType(r.fileType)),
                           const_cast<QWidget *>(option.widget));

    // QRect::right() is the last pixel inside: with the row's left at 0 the picture covers 12 to
    // 61, and the text starts at 73.
    const int textLeft = thumb.right() + 12;
    const int textRight = row.right() - kMoreWidth;
    const int width = textRight - textLeft;
    QFont titleFont = option.font;
    p->setFont(titleFont);
    p->setPen(option.palette.color(QPalette::Text));
    const QString title = elidedLines(r.title, titleFont, width, 2);
    // Leaves 32 of the row's height free: 8 above the title and 24 below it for the date line.
    const QRect titleRect(textLeft, row.top() + 8, width, row.height() - 32);
    p->drawText(titleRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, title);

    const QFont small = scaledFont(option.font, 0.85);
    p->setFont(small);
    // The date and the progress share this rectangle, one aligned left and the other right.
    const QRect sub(textLeft, row.bottom() - 24, width, 20);
    p->setPen(option.palette.color(QPalette::Highlight));
    p->drawText(sub, Qt::AlignLeft | Qt::AlignVCenter, TimeUtils::timeToString(r.updateTime));
    const QString progress = progressText(r);
    if (!progress.isEmpty()) {
        p->setPen(option.palette.color(QPalette::PlaceholderText));
        p->drawText(sub, Qt::AlignRight | Qt::AlignVCenter, progress);
    }

    // Three dots.
    p->setPen(option.palette.color(QPalette::Text));
    // This is the strip the text leaves free. rowClicked() recognises it through isMoreButton(),
    // so the drawn place and the tested one have to agree.
    const QRect more(textRight, row.top(), kMoreWidth, row.height());
    for (int i = -1; i <= 1; ++i)
        p->drawEllipse(QPointF(more.center().x() + i * 6, more.center().y()), 1.6, 1.6);

    // Separator.
    p->setPen(option.palette.color(QPalette::Midlight));
    p->drawLine(textLeft, row.bottom(), row.right(), row.bottom());
    p->restore();
}

// ---- screen ---------------------------------------------------------------------------------

OpenLogPage::OpenLogPage(QWidget *parent, ProviderContainer *container) : BaseStateWidget(parent, container)
{
    setAccessibleName(Localization::i18n(QStringLiteral("playHistory")));
}

void OpenLogPage::buildWidget(BuildContext &context, WidgetRef &ref)
{
    // watch() makes each publish build the page again; the view model is only read, as the build
    // doesn't follow it.
    const QList<OpenLog> records = ref.watch(openLogsStateProvider);
    m_shown = OpenLogViewModel::shownRecords(records);
    auto vm = ref.read(openLogViewModel);
    auto &searching = context.useState(false);
    context.useEffect([vm] {
        vm->findAllOpenLog();
        return std::function<void()>();
    });

    auto *column = context.layout<QVBoxLayout>();
    column->setSpacing(0);
    QPointer<OpenLogPage> self(this);

    // Made without a layout, because the header takes this button and the next one over as its
    // actions.
    auto *clear = context.child<QToolButton>(QStringLiteral("clearButton"), nullptr, [&](QToolButton *b) {
        connect(b, &QToolButton::clicked, this, [self] {
            if (self)
                spawn(self->clearAll());
        });
    });
    clear->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    clear->setAutoRaise(true);
    clear->setAccessibleName(Localization::i18n(QStringLiteral("清空")));
    clear->setToolTip(clear->accessibleName());

    auto *searchToggle = context.child<QToolButton>(QStringLiteral("searchButton"), nullptr, [&](QToolButton *b) {
        // The slot is captured by reference, so a click toggles its present value and not the one
        // from the build that made the connection.
        connect(b, &QToolButton::clicked, this, [self, &searching, vm] {
            if (!self)
                return;
            searching.set(!searching.value());
            // Loads again on both opening and closing, so records that a search had filtered out
            // come back.
            vm->findAllOpenLog();
        });
    });
    searchToggle->setAutoRaise(true);
    // The icon and the texts are set outside the factory, which runs once, so they follow the
    // state on later builds.
    setThemedIcon(searchToggle,
                  searching.value() ? QStringLiteral("assets/svg/close.svg") : QStringLiteral("assets/svg/search.svg"),
                  QSize(24, 24));
    searchToggle->setAccessibleName(
        Localization::i18n(searching.value() ? QStringLiteral("关闭搜索") : QStringLiteral("搜索")));
    searchToggle->setToolTip(searchToggle->accessibleName());

    // Made once and kept: a second header would take the two buttons away from the first. Index 0
    // keeps it above the field and the list.
    auto &header = context.useMemo<QPointer<QWidget>>([&] {
        QWidget *h =
            defaultAppbar(this, QStringLiteral("playHistory"), {.actions = {clear, searchToggle}, .isNeedBack = true});
        column->insertWidget(0, h);
        return QPointer<QWidget>(h);
    });
    (void)header;

    auto *field = context.child<QLineEdit>(QStringLiteral("searchField"), column, [&](QLineEdit *f) {
        connect(f, &QLineEdit::textChanged, this, [self, vm](const QString &text) {
            if (!self)
                return;
            if (text.isEmpty())
                vm->findAllOpenLog();
            else
                self->container()
                    .notifier(openLogsStateProvider)
                    .setState(OpenLogViewModel::filterByTitle(self->m_shown, text));
        });
    });
    field->setPlaceholderText(Localization::i18n(QStringLiteral("标题")));
    field->setAccessibleName(field->placeholderText());
    // Read before the visibility changes, so that focus is given just when the field appears.
    // Typing publishes a new list and builds the page again, and taking focus each time would
    // disturb the user.
    const bool wasHidden = field->isHidden();
    field->setVisible(searching.value());
    if (searching.value() && wasHidden)
        field->setFocus();
    if (!searching.value() && !field->text().isEmpty()) {
        // Clearing the field would emit textChanged with an empty text, and its handler would
        // start another load from inside this build.
        const QSignalBlocker block(field);
        field->clear();
    }

    auto *empty = context.child<EmptyDataWidget>(QStringLiteral("empty"), column);
    m_list = context.child<QListView>(QStringLiteral("list"), column, [&](QListView *list) {
        m_model = new OpenLogListModel([](const OpenLog &r) { return r.ovid; }, list);
        m_model->setRowText([](const OpenLog &r) { return r.title; });
        list->setModel(m_model);
        list->setItemDelegate(new OpenLogItemDelegate(list));
        // The view measures one row and takes the rest to be alike, which holds as long as the
        // delegate's rows have a fixed height.
        list->setUniformItemSizes(true);
        // Delivers mouse moves with no button held, for the hover fill in paint().
        list->setMouseTracking(true);
        list->setFrameShape(QFrame::NoFrame);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list->setAccessibleName(Localization::i18n(QStringLiteral("playHistory")));
        connect(list, &QListView::clicked, this, [self, list](const QModelIndex &index) {
            // clicked() reports no position, so it is taken from the cursor and mapped to the
            // viewport, the coordinates in which rowClicked() gets the row's rectangle.
            if (self)
                self->rowClicked(index, list->viewport()->mapFromGlobal(QCursor::pos()).x());
        });
    });
    m_model->setList(m_shown, false);
    // Exactly one of the two is visible.
    empty->setVisible(m_shown.isEmpty());
    m_list->setVisible(!m_shown.isEmpty());
}

void OpenLogPage::rowClicked(const QModelIndex &index, int x)
{
    if (!index.isValid())
        return;
    // A copy, since the task started below may outlast the model's present list.
    const OpenLog record = recordAt(index);
    if (OpenLogItemDelegate::isMoreButton(m_list->visualRect(index), x))
        spawn(showSheet(record));
    else
        spawn(openFile(record));
}

QCoro::Task<void> OpenLogPage::openFile(OpenLog record)
{
    // A plain task: a record the service refused is deleted even when the page closed meanwhile.
    QPointer<OpenLogPage> self(this);
    // Taken before the first wait: afterwards the page, and container() with it, may be gone.
    ProviderContainer &c = container();
    auto opener = c.read(openCloudFileExecutorProvider);
    if (auto row = c.read(cloudFileDaoProvider)->findByCloudFileId(record.fileId)) {
        // The row is found by record.fileId, but the opener gets a copy whose fileId is
        // record.ovid. The two ids are not interchangeable here. No request is sent on this path.
        auto file = std::make_shared<CloudFileData>(row->copyWith([&](CloudFileData &d) { d.fileId = record.ovid; }));
        co_await opener->openFile(this, file);
        co_return;
    }
    auto vm = c.read(openLogViewModel);
    ResponseResult result;
    try {
        result = co_await vm->playOpenlog(record.fileId);
    } catch (const RequestFailed &) {
        co_return; // no reply: the overlay is gone and nothing else happens
    }
    // A page closed before the reply ends the task here, whether the service agreed or refused.
    // After the alert there is no such check, because the rest uses just c, vm and the record.
    if (!self)
        co_return;
    if (result.success) {
        const JsonMap *map = result.dataAs<JsonMap>();
        // A reply whose data isn't a JSON object ends quietly, with nothing opened.
        if (!map)
            co_return;
        auto file = std::make_shared<CloudFileData>(CloudFileData::fromJson(*map));
        co_await opener->openFile(self, file);
        co_return;
    }
    DialogOptions options;
    options.title = Localization::i18n(QStringLiteral("warn"));
    options.message = result.messageText();
    co_await showOkAlertDialog(self, options);
    // Other refusals show the message and keep the record. The reload comes after the deletion has
    // finished, so that the list is read without it.
    if (OpenLogViewModel::refusalStatus(result) == 2) {
        co_await c.read(openLogManagerProvider)->deleteOpenLog(record.ovid, true);
        vm->findAllOpenLog();
    }
}

GuardedTask<> OpenLogPage::clearAll()
{
    auto vm = container().read(openLogViewModel);
    // Holds three outcomes: empty when the user didn't confirm, else whether the cloud choice was
    // 1. It is shared, so the dialog's callback owns it too and never writes into a finished
    // coroutine's frame.
    auto answer = std::make_shared<std::optional<bool>>();
    co_await showCenterDoubleCustomeleteDialog(
        this,
        [answer](bool confirmed, int cloud) {
            if (confirmed)
                *answer = cloud == 1;
        },
        Localization::i18n(QStringLiteral("清空云端记录")), Localization::i18n(QStringLiteral("是否清空所有记录?")));
    // Tests whether there is an answer, not what it is: a confirmation with cloud 0 stores false
    // and still goes on, passing that false to deleteAllOpenLog().
    if (!*answer)
        co_return;
    co_await vm->deleteAllOpenLog(**answer);
}

QCoro::Task<void> OpenLogPage::showSheet(OpenLog record)
{
    // The bool the sheet closes with isn't read; the sheet does the deletion itself.
    co_await showBaseBottomDialog<bool>(this, new OpenLogOperationSheet(record));
}

// ---- sheet ----------------------------------------------------------------------------------

double OpenLogOperationSheet::setHeight(BuildContext &, WidgetRef &)
{
    // Room for each line of the title past the first (three at most), at the sheet's width (the
    // window's, up to the sheets' widest) less the picture and the margins.
    const int sheetWidth = std::min(window()->width(), ModalRoute::kMaxSheetWidth);
    // The floor of 120 applies to windows narrower than 230, where the subtraction would leave too
    // little or go negative.
    const int width = std::max(120, sheetWidth - 110);
    const auto lines = elideLines(RowTextCache::oneLine(m_record.title), font(), width, 3).lines.size();
    // With a line spacing of 20, three lines give 150 + 40 = 190 and one line gives 150. An empty
    // title may yield 0 lines, and the lower bound keeps that from shrinking the sheet.
    return 150 + double(std::max<qsizetype>(0, lines - 1) * fontMetrics().lineSpacing());
}

void OpenLogOperationSheet::buildChild(BuildContext &context, WidgetRef &)
{
    auto *column = context.layout<QVBoxLayout>();
    // The factory builds the widgets once, and the texts are set below on each build. They are
    // found by object name, so the names in both places have to match.
    auto *head = context.child<QWidget>(QStringLiteral("head"), column, [&](QWidget *w) {
        auto *row = new QHBoxLayout(w);
        row->addWidget(CloudFileImage::getImage(m_record.img, FileType::other, w));
        auto *texts = new QVBoxLayout;
        auto *title = new ElidedLinesLabel(3, w);
        title->setObjectName(QStringLiteral("title"));
        auto *date = new QLabel(w);
        date->setObjectName(QStringLiteral("date"));
        date->setTextFormat(Qt::PlainText);
        texts->addWidget(title);
        texts->addWidget(date);
        row->addLayout(texts, 1);
    });
    head->findChild<ElidedLinesLabel *>(QStringLiteral("title"))->setFullText(m_record.title);
    // This is the record's creation time, while the row in the list shows its update time.
    head->findChild<QLabel *>(QStringLiteral("date"))->setText(TimeUtils::timeToString(m_record.createTime));
    auto *rule = context.child<QFrame>(QStringLiteral("divider"), column);
    rule->setFrameShape(QFrame::HLine);
    sheetAction(
        context, column, QStringLiteral("deleteButton"), QStyle::SP_TrashIcon, QStringLiteral("delete"), [this] {
            auto vm = container().read(openLogViewModel);
            // The lambda captures nothing and takes what it needs as parameters: a coroutine
            // copies its parameters into its frame, while captures would die with the lambda when
            // the click handler returns.
            auto task = [](std::shared_ptr<OpenLogViewModel> vm, OpenLog r, OpenLogOperationSheet *s) -> GuardedTask<> {
                co_await vm->deleteRecord(r);
                // Reached once the deletion has finished; if it throws, this line is skipped and
                // the sheet stays open.
                s->popWith(true);
            };
            spawn(task(vm, m_record, this));
        });
    column->addStretch(1);
}

// ---- route ----------------------------------------------------------------------------------

AreaRoutes historyRoutes(const RouteKeys &)
{
    AreaRoutes a;
    // Each time the route is built it makes a new page, which takes nothing from the route's
    // state.
    a.home.push_back(RouteNode::go(QStringLiteral("historyLog"), [](const RouteState &) { return new OpenLogPage; }));
    return a;
}

} // namespace qv
