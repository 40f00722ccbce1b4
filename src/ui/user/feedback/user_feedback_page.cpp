/*
 * Shows the user's feedback entries as painted rows and the replies to one entry in a bottom
 * sheet. Each build of the page takes the entries, works out anew which of them have unread
 * replies, and hands the entries to the list model; the row painter reads the unread set through a
 * pointer to the page's own member. A click on a row's end or a keyboard activation opens the
 * sheet. The sheet loads its replies, fills its content a single time, then starts another
 * feedback fetch so that the page's marks catch up.
 */
#include "ui/user/feedback/user_feedback_page.h"

#include "framework/async.h"
#include "framework/ui/dialogs.h"
#include "framework/ui/row_text.h"
#include "framework/ui/theme_look.h"
#include "i18n/localization.h"
#include "ui/header/default_appbar.h"
#include "ui/user/user_center_holders.h"
#include "ui/user/user_view_model.h"
#include "utils/time_utils.h"
#include "widget/common_widgets.h"
#include "widget/placeholder_widgets.h"
#include "widget/svg_widget.h"

#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qv {

namespace {

// The unread-reply mark's size: about the height of the small date text it follows.
constexpr int kReplyMark = 12;

// The cast is unchecked, so the index must come straight from a FeedbackListModel; a proxy model
// in between would break it. The result refers into the model, so code that needs the entry for
// longer takes a copy, as the reply sheet does.
const Feedback &entryAt(const QModelIndex &index)
{
    return static_cast<const FeedbackListModel *>(index.model())->at(index.row());
}

} // namespace

// ---- row ------------------------------------------------------------------------------------

QSize FeedbackItem::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Two text lines plus 28: paint() leaves 12 above and 12 below, and 4 are spare. With a line
    // spacing of 16 the row is 60 high, its text area 36, and the two lines take 32.
    return {option.rect.width(), 2 * option.fontMetrics.lineSpacing() + 28};
}

void FeedbackItem::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Feedback &f = entryAt(index);
    const QRect row = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus))
        p->fillRect(row, ThemeLook::focusRowFill(option.palette));
    const int line = option.fontMetrics.lineSpacing();
    // The text stops short of the "see" part. In a row 400 wide starting at 0 it runs 296 from x =
    // 16, so it ends at 312, while the "see" part begins at 327.
    const QRect text(row.left() + 16, row.top() + 12, row.width() - 32 - kSeeWidth, row.height() - 24);
    p->setPen(option.palette.color(QPalette::Text));
    // simplified() turns line breaks into spaces, so a text of several lines still fits the single
    // line it has here.
    p->drawText(QRect(text.left(), text.top(), text.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                elideText(boundedText(f.messages).simplified(), option.fontMetrics, text.width()));
    const QFont small = smallerFont(option.font);
    p->setFont(small);
    p->setPen(option.palette.color(QPalette::PlaceholderText));
    const QString date = TimeUtils::timeToString(f.createTime);
    // The second line is placed by the normal font's spacing, not the small font's, which keeps it
    // in step with sizeHint().
    const QRect dateRect(text.left(), text.top() + line, text.width(), line);
    p->drawText(dateRect, Qt::AlignLeft | Qt::AlignVCenter, date);
    if (flagged(f)) {
        // The reply mark: a small reply arrow after the date, in the theme's error red.
        const int x = text.left() + QFontMetrics(small).horizontalAdvance(date) + 6;
        const QSize mark(kReplyMark, kReplyMark);
        // Rendering at the paint device's pixel ratio keeps the arrow sharp on scaled screens.
        p->drawPixmap(QPoint(x, dateRect.center().y() - kReplyMark / 2),
                      SvgWidget::render(QStringLiteral("assets/svg/reply.svg"), mark,
                                        option.palette.color(QPalette::BrightText), p->device()->devicePixelRatioF()));
    }
    p->setFont(option.font);
    p->setPen(option.palette.color(QPalette::Highlight));
    // Starts at the same x that isSeeButton() tests, so what is painted and what reacts to a click
    // stay together; change both or neither.
    p->drawText(QRect(row.right() - kSeeWidth, row.top(), kSeeWidth - 8, row.height()), Qt::AlignCenter,
                Localization::i18n(QStringLiteral("see")));
    p->setPen(option.palette.color(QPalette::Midlight));
    p->drawLine(row.left() + 16, row.bottom(), row.right(), row.bottom());
    p->restore();
}

// ---- page -----------------------------------------------------------------------------------

QSet<qint64> UserFeedbackPage::unreadReplyTimes(const QList<Feedback> &replies)
{
    // Several unread replies to one entry leave a single time. Replies (100, unread), (100, read)
    // and (200, read) give {100}.
    QSet<qint64> times;
    for (const Feedback &r : replies)
        if (!r.isread)
            times.insert(r.createTime);
    return times;
}

UserFeedbackPage::UserFeedbackPage(QWidget *parent, ProviderContainer *container) : BaseStateWidget(parent, container)
{
    setAccessibleName(Localization::i18n(QStringLiteral("myFeedback")));
}

// Any row outside the model, -1 included, gives false. The model is made by the first build, so
// this must not be called before it.
bool UserFeedbackPage::hasUnreadReply(int row) const
{
    return row >= 0 && row < m_model->rowCount() && m_unreadTimes.contains(m_model->at(row).createTime);
}

void UserFeedbackPage::buildWidget(BuildContext &context, WidgetRef &ref)
{
    // Watching the entries is what brings a new build when they change; the replies below are only
    // read and cause none by themselves.
    const QList<Feedback> entries = ref.watch(userFeedbackDataProvider);
    // Both lists are replaced by one fetch, the entries first: reading the replies here sees both.
    m_unreadTimes = unreadReplyTimes(ref.read(feedbackReplyDataProvider));
    auto vm = ref.read(userViewModelProvider);
    context.useEffect([vm] {
        spawn(vm->getFeedback());
        return std::function<void()>();
    });

    auto *column = context.layout<QVBoxLayout>();
    column->setSpacing(0);
    QPointer<UserFeedbackPage> self(this);
    // Made without a layout because the app bar below takes it as an action; it therefore has to
    // exist before the bar does.
    auto *create = context.child<QPushButton>(QStringLiteral("createFeedback"), nullptr, [&](QPushButton *b) {
        b->setFlat(true);
        connect(b, &QPushButton::clicked, this, [self] {
            if (self)
                spawn(createUserFeedback(self.data(), &self->container()));
        });
    });
    create->setText(Localization::i18n(QStringLiteral("createFeedback")));
    create->setAccessibleName(create->text());
    // The bar is memoized so that later builds do not add another one, and it goes in at index 0
    // to stay above the list.
    context.useMemo<QPointer<QWidget>>([&] {
        QWidget *h = defaultAppbar(this, QStringLiteral("myFeedback"), {.actions = {create}, .isNeedBack = true});
        column->insertWidget(0, h);
        return QPointer<QWidget>(h);
    });

    m_list = context.child<QListView>(QStringLiteral("list"), column, [&](QListView *list) {
        // Rows are identified by feedbackId, while the unread marks go by createTime. The list is
        // the parent of both model and delegate and deletes them with itself.
        m_model = new FeedbackListModel([](const Feedback &f) { return f.feedbackId; }, list);
        m_model->setRowText([](const Feedback &f) { return f.messages; });
        list->setModel(m_model);
        // The delegate keeps the address of m_unreadTimes, so a build may replace the set's
        // contents without touching the delegate, but the set must stay a member that lives as
        // long as the list.
        list->setItemDelegate(new FeedbackItem(&m_unreadTimes, list));
        list->setMouseTracking(true);
        list->setFrameShape(QFrame::NoFrame);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list->setAccessibleName(Localization::i18n(QStringLiteral("myFeedback")));
        // Mouse events of an item view arrive at its viewport, so a filter on the list itself
        // would miss them.
        list->viewport()->installEventFilter(this);
        // The way in from the keyboard; clicks on the "see" part go through eventFilter().
        connect(list, &QListView::activated, this, [self](const QModelIndex &index) {
            if (self && index.isValid())
                spawn(showBottomFeedbackReplyDialog(self.data(), entryAt(index)));
        });
    });
    m_model->setList(entries, false);
    // The unread set is not part of the model. When only a reply's read state changed, the entries
    // are the same and the model has no change to report, so the marks need this repaint.
    m_list->viewport()->update();
}

bool UserFeedbackPage::eventFilter(QObject *watched, QEvent *event)
{
    // A release on the "see" part of a row opens its replies (the event's position, not the
    // cursor's: a synthesized click has no cursor).
    if (m_list && watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        // The event's position is in viewport coordinates, which is what indexAt() and
        // visualRect() work with. Below the last row the index is invalid and nothing opens.
        const QModelIndex index = m_list->indexAt(me->position().toPoint());
        if (me->button() == Qt::LeftButton && index.isValid()
            && FeedbackItem::isSeeButton(m_list->visualRect(index), me->position().toPoint().x()))
            spawn(showBottomFeedbackReplyDialog(this, entryAt(index)));
    }
    // The release is not swallowed here, so the list can still do its own handling of it.
    return BaseStateWidget::eventFilter(watched, event);
}

QCoro::Task<> createUserFeedback(QWidget *context, ProviderContainer *container)
{
    // The page can be destroyed while the dialog is open; the QPointer then reads null instead of
    // dangling.
    QPointer<QWidget> page(context);
    TextInputOptions options;
    options.title = Localization::i18n(QStringLiteral("createFeedback"));
    options.message = Localization::i18n(QStringLiteral("waitAdminRecover"));
    options.okLabel = Localization::i18n(QStringLiteral("ok"));
    options.cancelLabel = Localization::i18n(QStringLiteral("cancel"));
    options.textFields = {DialogTextField{.hintText = Localization::i18n(QStringLiteral("feedbackContent")),
                                          .maxLength = kFeedbackMaxCharacters}};
    QCoro::Task<std::optional<QStringList>> asking = showTextInputDialog(context, options);
    const std::optional<QStringList> answer = co_await std::move(asking);
    // A cancelled dialog gives no answer. The container pointer has no guard of its own, so it is
    // used only after the page was found still shown.
    if (!answer || !contextShown(page))
        co_return;
    const auto vm = container->read(userViewModelProvider);
    // value(0) gives an empty string if the list has no first item, where at(0) would assert.
    co_await vm->addFeedback(page, answer->value(0));
}

// ---- reply sheet ----------------------------------------------------------------------------

_ShowBottomFeedbackReplyDialog::_ShowBottomFeedbackReplyDialog(Feedback feedback, QWidget *parent)
    : RecordSheet(std::move(feedback), parent)
{
    setObjectName(QStringLiteral("feedbackReplySheet"));
}

double _ShowBottomFeedbackReplyDialog::setHeight(BuildContext &, WidgetRef &)
{
    // Fixed, however many replies there are; the scroll area takes up the rest.
    return 300;
}

GuardedTask<> _ShowBottomFeedbackReplyDialog::load()
{
    const auto vm = container().read(userViewModelProvider);
    QList<Feedback> replies = co_await vm->getFeedbackReply(m_record);
    // From here m_replies is set, even if to an empty list, and that is how buildChild() tells "no
    // replies" from "still loading". It is a plain field, so the rebuild has to be asked for.
    m_replies = std::move(replies);
    markNeedsBuild();
    // The page's flags follow what the service reports now that the replies were fetched.
    spawn(vm->getFeedback());
}

void _ShowBottomFeedbackReplyDialog::buildChild(BuildContext &context, WidgetRef &)
{
    context.useEffect([this] {
        spawn(load());
        return std::function<void()>();
    });
    auto *column = context.layout<QVBoxLayout>();
    auto *loading = context.child<LoadingWidget>(QStringLiteral("loading"), column);
    auto *none = context.child<QLabel>(QStringLiteral("adminNotReply"), column, [](QLabel *l) {
        l->setAlignment(Qt::AlignCenter);
        l->setTextFormat(Qt::PlainText);
    });
    none->setText(Localization::i18n(QStringLiteral("adminNotReply")));
    auto *scroll = context.child<QScrollArea>(QStringLiteral("replies"), column, [](QScrollArea *a) {
        a->setWidgetResizable(true);
        a->setFrameShape(QFrame::NoFrame);
    });
    // Exactly one of the three shows: loading while m_replies is unset, the label when it is
    // empty, the scroll area otherwise.
    loading->setVisible(!m_replies);
    none->setVisible(m_replies && m_replies->isEmpty());
    scroll->setVisible(m_replies && !m_replies->isEmpty());
    if (!m_replies || m_replies->isEmpty() || scroll->widget())
        return;
    // Made once, when the replies came: they do not change while the sheet is open.
    auto *content = new QWidget(scroll);
    auto *list = new QVBoxLayout(content);
    auto *heading = new QPushButton(Localization::i18n(QStringLiteral("管理员回复")), content);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setFlat(true);
    heading->setEnabled(false);
    heading->setAccessibleName(heading->text());
    list->addWidget(heading, 0, Qt::AlignLeft);
    for (int i = 0; i < m_replies->size(); ++i) {
        // Dividers go between replies only: three replies get two.
        if (i > 0)
            list->addWidget(new CustomDivider(0.2, content));
        const Feedback &r = m_replies->at(i);
        auto *title = new QLabel(boundedText(r.title), content);
        title->setObjectName(QStringLiteral("replyTitle"));
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        auto *text = new QLabel(boundedText(r.messages, kBodyLength), content);
        text->setObjectName(QStringLiteral("replyText"));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setFont(smallerFont(text->font()));
        list->addWidget(title);
        list->addWidget(text);
    }
    // Takes up the spare height, so that a few short replies stay at the top.
    list->addStretch(1);
    // Comes after the layout is filled. The scroll area now owns the content, and its non-null
    // widget() makes later builds return early above.
    scroll->setWidget(content);
}

QCoro::Task<> showBottomFeedbackReplyDialog(QWidget *context, Feedback feedback)
{
    QCoro::Task<std::optional<bool>> shown =
        showBaseBottomDialog<bool>(context, new _ShowBottomFeedbackReplyDialog(std::move(feedback)));
    // The sheet's bool result is dropped; callers get nothing back from it.
    co_await std::move(shown);
}

} // namespace qv
