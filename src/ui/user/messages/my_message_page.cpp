/*
 * Shows the user's messages as a list, opens one message on a page of its own and offers deletion
 * from a bottom sheet. The list page watches myMessageProvider and hands its value to m_model at
 * each build, so a fetch, a deletion or a clearing reaches the screen when the holder is replaced,
 * not by editing rows. Clicks, keys and holds arrive through RowGestures as row numbers, which are
 * turned into a Message before anything opens. The details page and the sheet keep their own copy
 * of that Message, so a list replaced meanwhile does not change what they act on. Requests run as
 * coroutines through the view model, and its answer decides whether the page or sheet closes.
 */
#include "ui/user/messages/my_message_page.h"

#include "framework/async.h"
#include "framework/ui/dialogs.h"
#include "framework/ui/row_gestures.h"
#include "framework/ui/row_text.h"
#include "framework/ui/theme_look.h"
#include "i18n/localization.h"
#include "router/navigation_ext.h"
#include "ui/file/paged_list_state.h"
#include "ui/header/default_appbar.h"
#include "ui/screen_utils.h"
#include "ui/user/messages/message_view_model.h"
#include "ui/user/user_center_holders.h"
#include "widget/common_widgets.h"
#include "widget/placeholder_widgets.h"
#include "widget/svg_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {

// The cast is unchecked: the delegate may only serve a view whose model is a MessageListModel
// itself. A proxy model put between them would make this cast undefined behaviour.
const Message &messageAt(const QModelIndex &index)
{
    return static_cast<const MessageListModel *>(index.model())->at(index.row());
}

// Plain text format keeps markup in a service's text from being rendered; it shows as typed
// characters. The object name matters too, since later builds find the label by it.
QLabel *plainLabel(QWidget *parent, const QString &name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

// ---- row ------------------------------------------------------------------------------------

QSize MessageItem::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int line = option.fontMetrics.lineSpacing();
    // Must follow the same showsBodyInList() choice as paint, or the second line is cut off or
    // leaves a gap. With a line spacing of 16 a row is 44 high with the title alone and 60 with
    // the body line.
    return {option.rect.width(), messageAt(index).showsBodyInList() ? 2 * line + 28 : line + 28};
}

void MessageItem::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Message &m = messageAt(index);
    const QRect row = option.rect;
    // The view paints its rows with one painter, so the pen changed below is put back by restore()
    // at the end.
    p->save();
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus))
        p->fillRect(row, ThemeLook::focusRowFill(option.palette));
    const QString state = Localization::i18n(m.isRead ? QStringLiteral("已读") : QStringLiteral("未读"));
    // The state's width is measured before the title is laid out, so that a long title is elided
    // instead of running under it. In a row 400 wide with a state text of 30, stateWidth is 46 and
    // the title gets 400 - 32 - 46 = 322.
    const int stateWidth = option.fontMetrics.horizontalAdvance(state) + 16;
    const QRect text(row.left() + 16, row.top() + 12, row.width() - 32 - stateWidth, row.height() - 24);
    const int line = option.fontMetrics.lineSpacing();
    p->setPen(option.palette.color(QPalette::Text));
    p->drawText(QRect(text.left(), text.top(), text.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                elideText(m.title, option.fontMetrics, text.width()));
    if (m.showsBodyInList()) {
        p->setPen(option.palette.color(QPalette::PlaceholderText));
        // simplified() turns line breaks and runs of spaces into single spaces, so a body of
        // several paragraphs still fits the one line that sizeHint reserved.
        p->drawText(QRect(text.left(), text.top() + line, text.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                    elideText(boundedText(m.msg).simplified(), option.fontMetrics, text.width()));
    }
    p->setPen(option.palette.color(QPalette::Highlight));
    p->drawText(QRect(row.right() - 16 - stateWidth, row.top(), stateWidth, row.height()),
                Qt::AlignRight | Qt::AlignVCenter, state);
    p->setPen(option.palette.color(QPalette::Midlight));
    p->drawLine(row.left() + 16, row.bottom(), row.right(), row.bottom());
    p->restore();
}

// ---- list -----------------------------------------------------------------------------------

MyMessagePage::MyMessagePage(QWidget *parent, ProviderContainer *container) : BaseStateWidget(parent, container)
{
    setAccessibleName(Localization::i18n(QStringLiteral("我的信息")));
}

void MyMessagePage::buildWidget(BuildContext &context, WidgetRef &ref)
{
    // No value and an empty list are different states: the first means that no list is there yet
    // and shows the loading widget, the second shows the "no messages" placeholder.
    const std::optional<QList<Message>> messages = ref.watch(myMessageProvider);
    auto vm = ref.read(messageViewModelProvider);
    // The fetch belongs in the effect and not in the build itself: its reply replaces the watched
    // holder, which builds the page again, and a fetch from each build would go round without end.
    // The empty function returned means there is nothing to undo.
    context.useEffect([vm] {
        spawn(vm->fetchMessage());
        return std::function<void()>();
    });

    auto *column = context.layout<QVBoxLayout>();
    column->setSpacing(0);
    // Created without a layout, because the header made below places it among its actions. The
    // click is connected in the creation callback, while texts and visibility are set outside it
    // so that later builds renew them.
    auto *clear = context.child<QToolButton>(QStringLiteral("clearButton"), nullptr, [&](QToolButton *b) {
        b->setAutoRaise(true);
        b->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
        connect(b, &QToolButton::clicked, this, [this] { spawn(clearAll()); });
    });
    clear->setAccessibleName(Localization::i18n(QStringLiteral("清空所有信息")));
    clear->setToolTip(clear->accessibleName());
    clear->setVisible(messages && !messages->isEmpty());
    // The header is memoised so that a rebuild does not insert a second one; index 0 puts it above
    // whatever the column already holds.
    context.useMemo<QPointer<QWidget>>([&] {
        QWidget *h = defaultAppbar(this, QStringLiteral("我的信息"), {.actions = {clear}, .isNeedBack = true});
        column->insertWidget(0, h);
        return QPointer<QWidget>(h);
    });

    auto *loading = context.child<LoadingWidget>(QStringLiteral("loading"), column);
    auto *empty = context.child<NotMessageDataWidget>(QStringLiteral("empty"), column);
    m_list = context.child<QListView>(QStringLiteral("list"), column, [&](QListView *list) {
        // Rows are identified by messageId, so a message keeps its identity when a new list is
        // set. The list view owns the model as its parent, so m_model lives as long as m_list.
        m_model = new MessageListModel([](const Message &m) { return m.messageId; }, list);
        m_model->setRowText([](const Message &m) { return m.title; });
        list->setModel(m_model);
        list->setItemDelegate(new MessageItem(list));
        list->setMouseTracking(true);
        list->setFrameShape(QFrame::NoFrame);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list->setAccessibleName(Localization::i18n(QStringLiteral("我的信息")));
        auto *gestures = new RowGestures(list);
        gestures->setKeys([this](QKeyEvent *event, int row) {
            // Return and the keypad's Enter both open the row. A negative row means there is none
            // to open, and the key is then reported as not handled.
            if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && row >= 0) {
                openRow(row);
                return true;
            }
            return false;
        });
        connect(gestures, &RowGestures::tapped, this, [this](int row) { openRow(row); });
        connect(gestures, &RowGestures::held, this, &MyMessagePage::longPressRow);
        connect(gestures, &RowGestures::menuRequested, this, [this](int row) { longPressRow(row); });
    });
    m_model->setList(messages.value_or(QList<Message>()), false);
    // Just one of the three widgets is visible: loading without a value, the placeholder for an
    // empty list, the list otherwise.
    loading->setVisible(!messages);
    empty->setVisible(messages && messages->isEmpty());
    m_list->setVisible(messages && !messages->isEmpty());
}

// Asks first, and any answer but ok ends here without a request. After a successful clearing the
// view model empties the holder, and the watch in buildWidget then shows the placeholder and hides
// the clear button.
GuardedTask<> MyMessagePage::clearAll()
{
    DialogOptions options;
    options.message = Localization::i18n(QStringLiteral("清空所有信息"));
    QCoro::Task<OkCancelResult> asking = showOkCancelAlertDialog(this, options);
    const OkCancelResult answer = co_await std::move(asking);
    if (answer != OkCancelResult::ok)
        co_return;
    auto vm = container().read(messageViewModelProvider);
    // The request can outlast the page; a QPointer turns null when the widget is destroyed, where
    // a raw pointer would dangle.
    co_await vm->clearAll(QPointer<QWidget>(this));
}

void MyMessagePage::openRow(int row)
{
    // Also called from outside with a row number of the caller's choice, so the range is checked
    // before at(). With three messages 0 to 2 pass, while -1 and 3 do nothing.
    if (row < 0 || row >= m_model->rowCount())
        return;
    spawn(NavigationExt::to(this, new MessageDetailsPage(m_model->at(row))));
}

void MyMessagePage::longPressRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // The sheet gets the message itself and not the row number, so a fetch that reorders the list
    // while it is open cannot make it delete a different message.
    spawn(showBottomMessageOpertaionDialog(this, m_model->at(row)));
}

// ---- one message ----------------------------------------------------------------------------

MessageDetailsPage::BottomBar MessageDetailsPage::bottomBar(const Message &message)
{
    // A given answer outranks the task type: messageResult 1 with taskType 3 gives joined, without
    // buttons. With messageResult 0, taskType 3 gives the answer buttons and taskType 0 an empty
    // bar.
    if (message.messageResult == 1)
        return BottomBar::joined;
    if (message.messageResult == 2)
        return BottomBar::declined;
    return message.taskType != 0 ? BottomBar::answerButtons : BottomBar::empty;
}

MessageDetailsPage::MessageDetailsPage(Message message, QWidget *parent, ProviderContainer *container)
    : BaseStateWidget(parent, container), m_message(std::move(message))
{
    // Reads the member, because the parameter of the same content has already been moved from.
    setAccessibleName(m_message.title);
}

void MessageDetailsPage::buildWidget(BuildContext &context, WidgetRef &ref)
{
    auto vm = ref.read(messageViewModelProvider);
    context.useEffect([vm, m = m_message] {
        // A read message sends nothing. The view model is passed as an argument and not captured:
        // the lambda object is gone once the coroutine first suspends, whereas parameters are kept
        // in the coroutine's frame and hold the shared_ptr until the request ends. The result is
        // dropped, as the page shows the same either way.
        if (!m.isRead)
            spawn([](std::shared_ptr<MessageViewModel> vm, qint64 id) -> QCoro::Task<> {
                co_await vm->messageRead(id);
            }(vm, m.messageId));
        return std::function<void()>();
    });

    auto *column = context.layout<QVBoxLayout>();
    column->setSpacing(0);
    auto *del = context.child<QPushButton>(QStringLiteral("deleteButton"), nullptr, [&](QPushButton *b) {
        b->setFlat(true);
        connect(b, &QPushButton::clicked, this, [this] { spawn(deleteMessage()); });
    });
    del->setText(Localization::i18n(QStringLiteral("delete")));
    del->setAccessibleName(del->text());
    context.useMemo<QPointer<QWidget>>([&] {
        QWidget *h = defaultAppbar(this, m_message.title, {.actions = {del}, .isNeedBack = true});
        column->insertWidget(0, h);
        return QPointer<QWidget>(h);
    });

    auto *scroll = context.child<QScrollArea>(QStringLiteral("scroll"), column, [&](QScrollArea *area) {
        // Lets the content follow the viewport's width, which the word-wrapped labels need to
        // break their lines instead of scrolling sideways.
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        auto *content = new QWidget(area);
        auto *texts = new QVBoxLayout(content);
        texts->setContentsMargins(16, 8, 16, 8);
        auto *title = plainLabel(content, QStringLiteral("messageTitle"));
        QFont big = title->font();
        big.setPixelSize(22);
        title->setFont(big);
        title->setWordWrap(true);
        title->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        texts->addWidget(title);
        texts->addWidget(new CustomDivider(2, content));
        auto *body = plainLabel(content, QStringLiteral("messageText"));
        body->setWordWrap(true);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        texts->addWidget(body);
        texts->addStretch(1);
        // The scroll area takes ownership of content here. The layout has to be in place before
        // this call, or the content would not show.
        area->setWidget(content);
    });
    // The labels are looked up by the names given at their creation, and the result is used
    // without a null check, so both places must change together.
    scroll->findChild<QLabel *>(QStringLiteral("messageTitle"))->setText(boundedText(m_message.title));
    scroll->findChild<QLabel *>(QStringLiteral("messageText"))->setText(boundedText(m_message.msg, kBodyLength));

    auto *bar = context.child<QWidget>(QStringLiteral("bottomBar"), column, [&](QWidget *w) {
        // The height stays fixed for all four kinds of bar, so a message without a task keeps an
        // empty strip of 66 below its text.
        w->setFixedHeight(66);
        auto *row = new QHBoxLayout(w);
        auto *result = plainLabel(w, QStringLiteral("result"));
        QFont bold = result->font();
        bold.setBold(true);
        result->setFont(bold);
        result->setAlignment(Qt::AlignCenter);
        row->addWidget(result, 1);
        // Label and both buttons are made once, whatever the message; the visibility set below
        // picks what shows. Each click handler captures its own copy of accept.
        for (const bool accept : {true, false}) {
            auto *b = new QPushButton(w);
            b->setObjectName(accept ? QStringLiteral("accept") : QStringLiteral("decline"));
            connect(b, &QPushButton::clicked, this, [this, accept] { spawn(answer(accept)); });
            row->addWidget(b, 1);
        }
    });
    const BottomBar kind = bottomBar(m_message);
    auto *result = bar->findChild<QLabel *>(QStringLiteral("result"));
    result->setVisible(kind == BottomBar::joined || kind == BottomBar::declined);
    // The text is joined from two translated parts, "已" with "加入" or with the word for cancel. The
    // second form is also set for the kinds without a result, where the label is hidden.
    result->setText(
        Localization::i18n(QStringLiteral("已"))
        + Localization::i18n(kind == BottomBar::joined ? QStringLiteral("加入") : QStringLiteral("cancel")));
    for (const bool accept : {true, false}) {
        auto *b = bar->findChild<QPushButton *>(accept ? QStringLiteral("accept") : QStringLiteral("decline"));
        b->setText(Localization::i18n(accept ? QStringLiteral("ok") : QStringLiteral("cancel")));
        b->setAccessibleName(b->text());
        b->setVisible(kind == BottomBar::answerButtons);
    }
}

GuardedTask<> MessageDetailsPage::deleteMessage()
{
    auto vm = container().read(messageViewModelProvider);
    const bool done = co_await vm->messageDelete(QPointer<QWidget>(this), m_message.messageId);
    // A refusal or a missing reply leaves the page open, so the user still has the message and can
    // try again.
    if (done)
        co_await NavigationExt::cpop(this);
}

GuardedTask<> MessageDetailsPage::answer(bool accept)
{
    ProviderContainer &c = container();
    auto vm = c.read(messageViewModelProvider);
    const std::optional<bool> answered =
        co_await vm->messageAction(QPointer<QWidget>(this), m_message.messageId, accept);
    // Tests whether there is an answer, not whether it is true. No value keeps the page; false, a
    // refusal, goes on like true: it reloads the folders if accept was pressed and then closes the
    // page.
    if (!answered)
        co_return; // no reply: the page stays
    if (accept) {
        auto folders = c.notifierPtr(mianFolderCloudFileProvider);
        co_await folders->refresh();
    }
    co_await NavigationExt::cpop(this);
}

// ---- operation sheet ------------------------------------------------------------------------

_ShowBottomMessageOperationDialog::_ShowBottomMessageOperationDialog(Message message, QWidget *parent)
    : BaseBottomDialog(parent), m_message(std::move(message))
{
    setObjectName(QStringLiteral("messageOperationSheet"));
}

double _ShowBottomMessageOperationDialog::setHeight(BuildContext &, WidgetRef &)
{
    // Room for a single item plus 30 of spacing; a second button in buildChild needs a larger
    // height here.
    return ScreenUtils::getBottomItemSingleHeight(this) + 30;
}

void _ShowBottomMessageOperationDialog::buildChild(BuildContext &context, WidgetRef &)
{
    auto *column = context.layout<QVBoxLayout>();
    auto *del = context.child<QPushButton>(QStringLiteral("deleteButton"), column, [&](QPushButton *b) {
        b->setFlat(true);
        b->setStyleSheet(QStringLiteral("text-align: left;"));
        // The label and the icon in the theme's red.
        QPalette red = b->palette();
        // BrightText is the palette role from which the red is taken. Changing a copy and setting
        // it on this button leaves the other widgets' colours alone.
        red.setColor(QPalette::ButtonText, red.color(QPalette::BrightText));
        b->setPalette(red);
        setThemedIcon(b, QStringLiteral("assets/svg/delete.svg"), QSize(20, 20));
        connect(b, &QPushButton::clicked, this, [this] { spawn(deleteMessage()); });
    });
    del->setText(Localization::i18n(QStringLiteral("delete")));
    del->setAccessibleName(del->text());
    column->addStretch(1);
}

GuardedTask<> _ShowBottomMessageOperationDialog::deleteMessage()
{
    auto vm = container().read(messageViewModelProvider);
    const bool done = co_await vm->messageDelete(QPointer<QWidget>(this), m_message.messageId);
    // Closes the sheet only after a successful deletion; otherwise it stays open with its button.
    if (done)
        popWith(true);
}

QCoro::Task<> showBottomMessageOpertaionDialog(QWidget *context, Message message)
{
    QCoro::Task<std::optional<bool>> shown =
        showBaseBottomDialog<bool>(context, new _ShowBottomMessageOperationDialog(std::move(message)));
    // The sheet's result is dropped on purpose: a deletion starts a fetch in the view model, and
    // the list page follows the holder.
    co_await std::move(shown);
}

} // namespace qv
