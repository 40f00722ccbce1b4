/*
 * Shows the signed-in account as a column of rows and opens bottom sheets to change the nickname,
 * bind an e-mail address or set a new password. The page's constructor makes the rows once, and
 * buildWidget later fills, shows or hides them from the watched user. Rows and fields are found
 * again by object name, so the names given at creation and those used in lookups must agree. Each
 * sheet reads its fields, sends them through the user view model, and after the wait touches
 * itself again only if it is still shown. A successful password change closes its sheet and then
 * signs out on behalf of the page that opened it.
 */
#include "ui/user/user_info_page.h"

#include "enmus/enums.h"
#include "framework/async.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/dialogs.h"
#include "framework/ui/row_text.h"
#include "i18n/localization.h"
#include "router/navigation_ext.h"
#include "theme/theme_apply.h"
#include "ui/header/default_appbar.h"
#include "ui/user/account_form.h"
#include "ui/user/user_view_model.h"
#include "utils/reg_exp_util.h"
#include "utils/share_utils.h"
#include "widget/common_widgets.h"
#include "widget/image_loader.h"
#include "widget/svg_widget.h"

#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {

const QString kProfileIcon = QStringLiteral("assets/svg/Profile.svg");

// Read from the current theme at each call, not kept, so a caller that asks again after a theme
// change gets the new colour.
QColor primaryColour()
{
    return ThemeApply::current().colorScheme.primary().toQColor();
}

// Counts Unicode code points, not the UTF-16 units of QString::size(). Five letters and one emoji
// outside the basic plane count as 6 here, while size() gives 7. The length rules for account
// names and passwords below rest on this count.
int characters(const QString &text)
{
    return int(text.toUcs4().size());
}

// The close button, the bold title and the done button of a sheet.
QWidget *sheetTitleRow(QWidget *parent, const QString &titleId, const std::function<void()> &onClose,
                       const std::function<void()> &onDone)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("titleRow"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto *close = new QToolButton(row);
    close->setObjectName(QStringLiteral("close"));
    setThemedIcon(close, QStringLiteral("assets/svg/close.svg"), QSize(24, 24));
    close->setAutoRaise(true);
    close->setAccessibleName(Localization::i18n(QStringLiteral("关闭")));
    close->setToolTip(close->accessibleName());
    // The row is the context of both connections, so the callbacks are disconnected when the row
    // is destroyed.
    QObject::connect(close, &QToolButton::clicked, row, onClose);
    auto *title = new QLabel(Localization::i18n(titleId), row);
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto *done = new QToolButton(row);
    done->setObjectName(QStringLiteral("done"));
    setThemedIcon(done, QStringLiteral("assets/svg/check.svg"), QSize(24, 24));
    done->setAutoRaise(true);
    done->setAccessibleName(Localization::i18n(QStringLiteral("完成")));
    done->setToolTip(done->accessibleName());
    setPrimaryForeground(done);
    QObject::connect(done, &QToolButton::clicked, row, onDone);
    h->addWidget(close);
    // The stretch gives the title all the width between the two buttons, which keeps it centred.
    h->addWidget(title, 1);
    h->addWidget(done);
    return row;
}

// The object name matters: the sheets' handlers find the field again by it. The hint doubles as
// the accessible name because the field has no label of its own.
QLineEdit *hintedField(QWidget *parent, const QString &name, const QString &hintId)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(Localization::i18n(hintId));
    edit->setAccessibleName(edit->placeholderText());
    edit->setMinimumHeight(36);
    return edit;
}

// The queued call runs only once control is back in the event loop, after the sheet's build has
// ended. The widget is also the call's context, so the call is dropped if the widget is destroyed
// first.
void focusSoon(QWidget *w)
{
    QMetaObject::invokeMethod(
        w, [w] { w->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
}

} // namespace

// ---- avatar ------------------------------------------------------------------------------------

UserAvatar::UserAvatar(QWidget *parent)
    : QWidget(parent), m_icon(new SvgWidget(kProfileIcon, QSize(kIcon, kIcon), primaryColour(), this))
{
    setObjectName(QStringLiteral("avatar"));
    setFixedSize(kSize, kSize);
    // Integer division: (50 - 45) / 2 gives an offset of 2, leaving 3 pixels on the far sides.
    m_icon->move((kSize - kIcon) / 2, (kSize - kIcon) / 2);
    setAccessibleName(Localization::i18n(QStringLiteral("头像")));
}

// The page calls this at every build, so an address that is already shown, or whose icon is
// already up, must not start another load.
void UserAvatar::setAddress(const QString &address)
{
    if (address == m_address && (showsImage() || m_icon->isVisible()))
        return;
    // The old picture goes before the new one is asked for, so a slow or failed load shows the
    // icon and not the previous picture. An empty address stops there: no load starts and
    // settled() is not emitted.
    m_address = address;
    m_image = QImage();
    showIcon();
    if (!address.isEmpty())
        spawn(load(address));
}

// The address is taken by value because the coroutine goes on after the caller's string may be
// gone. It also serves as the ticket that tells this load from a later one.
GuardedTask<> UserAvatar::load(QString address)
{
    ImageSource source = AdaptiveImageProvider::_resolve(address);
    QCoro::Task<std::optional<QImage>> loading = ImageLoader::instance().load(source);
    const std::optional<QImage> image = co_await std::move(loading);
    // The address may have changed during the wait. If A is asked for and then B, a late A finds B
    // in m_address and ends here, with its picture dropped and no signal sent.
    if (m_address != address)
        co_return;
    // A failed or empty load leaves the icon that setAddress has put up; settled() is emitted
    // either way.
    if (image && !image->isNull()) {
        m_image = *image;
        m_icon->hide();
    }
    update();
    Q_EMIT settled();
}

void UserAvatar::showIcon()
{
    m_icon->setColor(primaryColour());
    m_icon->show();
    // The repaint wipes a picture drawn earlier; setAddress has already cleared m_image by then.
    update();
}

// The icon's colour is set by hand and does not follow the palette by itself, so a switch between
// light and dark has to pass it on. This happens for a hidden icon too, which is then right when
// it comes back.
void UserAvatar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        m_icon->setColor(primaryColour());
}

// Draws only the picture. Without one the icon, a child widget, paints itself and nothing is
// needed here.
void UserAvatar::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    // The clip has to be set before the drawing, since it is what turns the rectangular picture
    // into a circle.
    p.setClipPath(circle);
    // Cropped to fill: the shorter side spans the circle.
    const QSizeF scaled = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    // A picture of 100 by 200 is scaled to 50 by 100 and placed at y = (50 - 100) / 2 = -25, so a
    // quarter is cut off at the top and at the bottom.
    const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                        scaled.height());
    p.drawImage(target, m_image);
}

// ---- rows --------------------------------------------------------------------------------------

UserInfoRow::UserInfoRow(const QString &objectName, bool tappable, QWidget *trailing, QWidget *parent)
    : QAbstractButton(parent), m_label(new QLabel(this)), m_value(new QLabel(this))
{
    setObjectName(objectName);
    // A row that leads nowhere stays enabled as well: disabling it would also disable the button
    // at its right end and grey its texts.
    setEnabled(true);
    setFocusPolicy(tappable ? Qt::StrongFocus : Qt::NoFocus);
    if (tappable)
        setCursor(Qt::PointingHandCursor);
    // Read back by paintEvent, which highlights only the rows that lead somewhere.
    setProperty("tappable", tappable);
    for (QLabel *l : {m_label, m_value}) {
        l->setTextFormat(Qt::PlainText); // values come from the service
        // Presses on the texts have to reach the row, which is the actual button.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_value->setObjectName(QStringLiteral("value"));
    m_label->setObjectName(QStringLiteral("label"));
    m_value->setForegroundRole(QPalette::PlaceholderText); // follows light and dark
    // With the width hint ignored, a long value cannot force the row, and with it the page, to
    // grow wider.
    m_value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_label);
    texts->addWidget(m_value);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(15, 10, 15, 10);
    row->addLayout(texts, 1);
    if (trailing) {
        // The page makes the trailing widget without a parent; from here on the row owns it.
        trailing->setParent(this);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
}

// The label may show a shortened value, so the whole one is also kept in the tool tip, the
// accessible description and the fullValue property.
void UserInfoRow::setTexts(const QString &label, const QString &value)
{
    m_label->setText(label);
    const QFontMetrics fm(m_value->font());
    // The lower bound covers a row that has no real width yet. At a width of 500 the text gets 380
    // pixels; at 100 the sum would be -20, and 200 is used.
    m_value->setText(elideText(value, fm, std::max(200, width() - 120)));
    m_value->setToolTip(AppUtils::plainToolTip(value));
    m_value->setVisible(!value.isEmpty());
    setAccessibleName(label);
    setAccessibleDescription(value);
    setProperty("fullValue", value);
}

QString UserInfoRow::label() const
{
    return m_label->text();
}

// Returns the whole value given to setTexts, not the possibly shortened text on the label.
QString UserInfoRow::value() const
{
    return property("fullValue").toString();
}

QSize UserInfoRow::sizeHint() const
{
    return layout()->sizeHint();
}

// The labels paint themselves, so only the highlight is left to draw: a faint veil while the
// pointer is over a tappable row or the row has the focus. It is made from the text colour, so it
// darkens a light theme and lightens a dark one.
void UserInfoRow::paintEvent(QPaintEvent *)
{
    if (!property("tappable").toBool() || !(underMouse() || hasFocus()))
        return;
    QPainter p(this);
    QColor hover = palette().color(QPalette::WindowText);
    hover.setAlphaF(0.06);
    p.fillRect(rect(), hover);
}

// ---- page --------------------------------------------------------------------------------------

UserInfoPage::UserInfoPage(QWidget *parent, ProviderContainer *container) : BaseStateWidget(parent, container)
{
    setObjectName(QStringLiteral("UserInfoPage"));
    QVBoxLayout *list = scrolledColumn(this);
    QWidget *content = list->parentWidget();

    // The divider's name is the row's name plus "Divider". buildWidget relies on this to show and
    // hide the two together.
    auto addRow = [&](UserInfoRow *row) {
        list->addWidget(row);
        auto *divider = new CustomDivider(0.2, content);
        divider->setObjectName(row->objectName() + QStringLiteral("Divider"));
        list->addWidget(divider);
        return row;
    };

    auto *nickname = addRow(new UserInfoRow(QStringLiteral("nicknameRow"), true, new UserAvatar, content));
    connect(nickname, &QAbstractButton::clicked, this, [this] {
        // m_user is none while nobody is signed in, and there is then no nickname to edit. The
        // sheet gets its own copy of the user.
        if (m_user)
            spawn(showBottomChangeUserNicknameDialog(this, *m_user));
    });

    auto *copy = new QPushButton;
    copy->setObjectName(QStringLiteral("copy"));
    copy->setFlat(true);
    connect(copy, &QPushButton::clicked, this, [this] {
        if (!m_user)
            return;
        // Copies the identifier from the user record, since the text in the row may be shortened.
        ClipboardUtil::setData(m_user->uid);
        AppUtils::toast(this, QStringLiteral("复制成功"));
    });
    addRow(new UserInfoRow(QStringLiteral("idRow"), false, copy, content));

    auto *rebind = new QPushButton;
    rebind->setObjectName(QStringLiteral("rebind"));
    rebind->setFlat(true);
    connect(rebind, &QPushButton::clicked, this, [this] { spawn(showBottomBindingEmailDialog(this)); });
    addRow(new UserInfoRow(QStringLiteral("emailRow"), false, rebind, content));
    addRow(new UserInfoRow(QStringLiteral("phoneRow"), false, nullptr, content));
    addRow(new UserInfoRow(QStringLiteral("accountRow"), false, nullptr, content));
    // The counterpart of emailRow: buildWidget shows this one when the account has no e-mail
    // address. Both open the same sheet.
    auto *binding = addRow(new UserInfoRow(QStringLiteral("bindingRow"), true, nullptr, content));
    connect(binding, &QAbstractButton::clicked, this, [this] { spawn(showBottomBindingEmailDialog(this)); });
    auto *password = addRow(new UserInfoRow(QStringLiteral("passwordRow"), true, nullptr, content));
    connect(password, &QAbstractButton::clicked, this, [this] { spawn(showBottomEditPasswordDialog(this)); });
    auto *deletion = addRow(new UserInfoRow(QStringLiteral("deleteRow"), true, nullptr, content));
    connect(deletion, &QAbstractButton::clicked, this, [this] { spawn(deleteAccount()); });
    // Takes up the spare height below, so the rows stay together at the top.
    list->addStretch(1);
}

// The rebuild gives buildWidget the chance to compare the header's key again and replace a header
// made for the old palette.
void UserInfoPage::changeEvent(QEvent *event)
{
    BaseStateWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        markNeedsBuild();
}

// Runs at each change of the watched user and may run many times, so it only updates the rows that
// the constructor made. The copy in m_user serves the click handlers, which run between builds.
void UserInfoPage::buildWidget(BuildContext &, WidgetRef &ref)
{
    m_user = ref.watch(userProvider);
    ref.read(userViewModelProvider);

    // The shared header takes its title's language and its arrow's colour when made.
    const QString headerKey = appbarLookKey(this);
    // The header is replaced only when its key differs from the last one, so an ordinary change of
    // the user keeps it.
    if (headerKey != m_headerKey) {
        setTopAppbar(this, defaultAppbar(this, QStringLiteral("myInfo"), {.isNeedBack = true}),
                     QStringLiteral("userInfoAppbar"));
        m_headerKey = headerKey;
    }

    // Without a user the code goes on with an empty record. The hidden rows then receive empty
    // texts, which also clears what they held of the account before.
    const User user = m_user.value_or(User{});
    // The result is used unchecked: a name that no row in the constructor has would give a null
    // pointer.
    auto row = [this](const char *name) { return findChild<UserInfoRow *>(QLatin1String(name)); };
    auto show = [&](const char *name, bool shown) {
        row(name)->setVisible(shown);
        findChild<QWidget *>(QLatin1String(name) + QStringLiteral("Divider"))->setVisible(shown);
    };
    const bool signedIn = m_user.has_value();
    // These four rows need nothing but a signed-in user. The others below also depend on whether a
    // field of the user is filled.
    for (const char *name : {"nicknameRow", "idRow", "passwordRow", "deleteRow"})
        show(name, signedIn);

    row("nicknameRow")->setTexts(Localization::i18n(QStringLiteral("myNikename")), user.nickname);
    findChild<UserAvatar *>()->setAddress(user.avatar);

    row("idRow")->setTexts(QStringLiteral("ID"), user.uid);
    auto *copy = findChild<QPushButton *>(QStringLiteral("copy"));
    copy->setText(Localization::i18n(QStringLiteral("复制")));
    copy->setAccessibleName(copy->text());

    // An account with an address shows emailRow, one without shows bindingRow, and a signed-out
    // page shows neither.
    show("emailRow", signedIn && !user.email.isEmpty());
    row("emailRow")->setTexts(Localization::i18n(QStringLiteral("我的邮箱")), user.email);
    auto *rebind = findChild<QPushButton *>(QStringLiteral("rebind"));
    rebind->setText(Localization::i18n(QStringLiteral("换绑")));
    rebind->setAccessibleName(rebind->text());

    show("phoneRow", signedIn && !user.phone.isEmpty());
    row("phoneRow")->setTexts(Localization::i18n(QStringLiteral("我的手机")), user.phone);
    show("accountRow", signedIn && !user.account.isEmpty());
    row("accountRow")->setTexts(Localization::i18n(QStringLiteral("我的账号")), user.account);
    show("bindingRow", signedIn && user.email.isEmpty());
    // The empty value hides the row's second line.
    row("bindingRow")->setTexts(Localization::i18n(QStringLiteral("绑定邮箱")), QString());
    row("passwordRow")
        ->setTexts(Localization::i18n(QStringLiteral("修改密码")),
                   Localization::i18n(QStringLiteral("忘记密码可直接修改")));
    row("deleteRow")
        ->setTexts(Localization::i18n(QStringLiteral("账号注销")), Localization::i18n(QStringLiteral("谨慎操作")));
}

// The comparison is exact: case counts and spaces are not trimmed. The address is accepted if the
// account has one, and the account name if it has at least 6 characters: "alice1" passes, while
// "alice" with 5 is refused even when typed correctly. The test for an empty address and the
// minimum length also keep an empty answer from matching an empty field.
bool UserInfoPage::confirmationAccepted(const User &user, const QString &typed)
{
    if (!user.email.isEmpty() && typed == user.email)
        return true;
    return characters(user.account) >= 6 && typed == user.account;
}

GuardedTask<> UserInfoPage::deleteAccount()
{
    if (!m_user)
        co_return;
    // A copy, because m_user can change while the dialog is open. The answer is thus checked
    // against the account for which the question was asked.
    const User user = *m_user;
    // Names what has to be typed, the address or else the account name. It fills the %s of the
    // message and serves as the field's hint.
    const QString word = Localization::i18n(user.email.isEmpty() ? QStringLiteral("账号") : QStringLiteral("email"));
    TextInputOptions options;
    options.title = Localization::i18n(QStringLiteral("账号注销"));
    options.message = Localization::fill(
        Localization::i18n(QStringLiteral("注销账号将清空云盘中的所有数据并且邮箱将在一段时间内被禁止再次注册。请注意当"
                                          "前操作不能撤销。为确定安全,请输入您的%s已完成操作")),
        {word});
    options.okLabel = Localization::i18n(QStringLiteral("ok"));
    options.cancelLabel = Localization::i18n(QStringLiteral("cancel"));
    options.textFields = {DialogTextField{.hintText = word}};
    QCoro::Task<std::optional<QStringList>> asking = showTextInputDialog(this, options);
    const std::optional<QStringList> answer = co_await std::move(asking);
    // No answer means the dialog was left without confirming, which ends the deletion silently.
    if (!answer)
        co_return;
    const QString typed = answer->value(0);
    if (!confirmationAccepted(user, typed)) {
        AppUtils::toast(this, QStringLiteral("邮箱不正确"));
        co_return;
    }
    const auto vm = container().read(userViewModelProvider);
    // The page goes along as a guarded pointer because it may be destroyed while the call is under
    // way.
    co_await vm->claerUserInfo(QPointer<QWidget>(this), typed);
}

// ---- nickname sheet ----------------------------------------------------------------------------

_ShowBottomChangeUserNicknameDialog::_ShowBottomChangeUserNicknameDialog(User user, QWidget *parent)
    : BaseBottomDialog(parent), m_user(std::move(user))
{
    setObjectName(QStringLiteral("nicknameSheet"));
}

double _ShowBottomChangeUserNicknameDialog::setHeight(BuildContext &, WidgetRef &)
{
    return 170;
}

void _ShowBottomChangeUserNicknameDialog::buildChild(BuildContext &context, WidgetRef &)
{
    auto *column = context.layout<QVBoxLayout>();
    if (column->count() > 0)
        return; // made once; the field keeps what is typed
    column->setContentsMargins(16, 0, 16, 16);
    // The done button and the Return key in the field below both lead to done().
    column->addWidget(sheetTitleRow(
        context.body(), QStringLiteral("修改昵称"), [this] { pop(this); }, [this] { spawn(done()); }));
    column->addSpacing(40);
    auto *field = hintedField(context.body(), QStringLiteral("nickname"), QStringLiteral("myNikename"));
    field->setText(m_user.nickname);
    connect(field, &QLineEdit::returnPressed, this, [this] { spawn(done()); });
    column->addWidget(field);
    column->addStretch(1);
    focusSoon(field);
}

GuardedTask<> _ShowBottomChangeUserNicknameDialog::done()
{
    // Read before the wait, while the sheet and its field surely exist.
    const QString text = findChild<QLineEdit *>(QStringLiteral("nickname"))->text();
    if (text.isEmpty()) {
        AppUtils::toast(this, QStringLiteral("内容不能为空"));
        co_return;
    }
    KeyBoardUtils::hideKeyBoard();
    const auto vm = container().read(userViewModelProvider);
    // Sent as typed: spaces are a nickname too.
    const ResponseResult r = co_await vm->userOperation(text, int(UserOperation::rename));
    // The sheet may have been closed during the wait. There is then nothing to close and no place
    // for a message.
    if (!contextShown(QPointer<QWidget>(this)))
        co_return;
    // Success closes the sheet without a message; a failure leaves it open with the typed text,
    // ready for another try.
    if (r.success)
        pop(this);
    else
        AppUtils::toast(this, r.messageText());
}

// The sheet closes without a value of its own, so the awaited answer is dropped. Callers learn
// nothing about success here; the new name reaches the page through the watched user.
QCoro::Task<> showBottomChangeUserNicknameDialog(QWidget *context, User user)
{
    QCoro::Task<std::optional<bool>> shown =
        showBaseBottomDialog<bool>(context, new _ShowBottomChangeUserNicknameDialog(std::move(user)));
    co_await std::move(shown);
}

// ---- e-mail binding sheet ----------------------------------------------------------------------

double _ShowBottomBindingEmailDialog::setHeight(BuildContext &, WidgetRef &)
{
    return 220;
}

void _ShowBottomBindingEmailDialog::buildChild(BuildContext &context, WidgetRef &)
{
    auto *column = context.layout<QVBoxLayout>();
    // A filled column marks the first build as done. Building again would add every control twice.
    if (column->count() > 0)
        return;
    setObjectName(QStringLiteral("bindingSheet"));
    column->setContentsMargins(16, 0, 16, 16);
    auto *top = new QHBoxLayout;
    top->addStretch(1);
    auto *bind = new QPushButton(Localization::i18n(QStringLiteral("绑定邮箱")), context.body());
    bind->setObjectName(QStringLiteral("bind"));
    bind->setFlat(true);
    bind->setAccessibleName(bind->text());
    // The local button named bind hides the method of the same name, hence the explicit this.
    connect(bind, &QPushButton::clicked, this, [this] { spawn(this->bind()); });
    top->addWidget(bind);
    column->addLayout(top);
    auto *email = hintedField(context.body(), QStringLiteral("email"), QStringLiteral("email"));
    // Only a hint for input methods such as on-screen keyboards; the address itself is checked in
    // bind().
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    column->addWidget(email);
    column->addSpacing(20);
    auto *codeRow = new QHBoxLayout;
    auto *code = hintedField(context.body(), QStringLiteral("code"), QStringLiteral("验证码"));
    code->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    QPointer<_ShowBottomBindingEmailDialog> self(this);
    // The button waits for the answer, so this stays a plain task: a sheet gone answers no countdown.
    auto *codeButton = new SecondTimerButton(
        [self](ButtonTimerState state) -> QCoro::Task<std::optional<bool>> {
            if (!self)
                co_return false;
            co_return co_await self->onCodeButton(state);
        },
        context.body());
    codeButton->setObjectName(QStringLiteral("codeButton"));
    // The sheet draws a shadow through a graphics effect, and Qt does not paint an effect inside
    // another: the button's fade would hide it. The countdown text still shows its state.
    if (QGraphicsEffect *fade = codeButton->graphicsEffect())
        fade->setEnabled(false);
    codeRow->addWidget(code, 1);
    codeRow->addWidget(codeButton);
    column->addLayout(codeRow);
    column->addStretch(1);
    focusSoon(email);
}

// Serves the code button, which waits for the answer. The end state sends nothing and answers
// false. In other states the typed address goes to AccountForm together with the text for a wrong
// address, and its answer is handed back unchanged.
QCoro::Task<std::optional<bool>> _ShowBottomBindingEmailDialog::onCodeButton(ButtonTimerState state)
{
    KeyBoardUtils::hideKeyBoard();
    if (state == ButtonTimerState::end)
        co_return false;
    const QString email = findChild<QLineEdit *>(QStringLiteral("email"))->text();
    const QString badEmail = QStringLiteral("邮箱不正确");
    QCoro::Task<std::optional<bool>> send = AccountForm::sendEmailCode(this, email, 1, badEmail);
    co_return co_await std::move(send);
}

// Only the form of the address is checked here. The code goes out as typed, even when empty, and
// the answer's message tells the user how it went.
GuardedTask<> _ShowBottomBindingEmailDialog::bind()
{
    KeyBoardUtils::hideKeyBoard();
    const QString email = findChild<QLineEdit *>(QStringLiteral("email"))->text();
    const QString code = findChild<QLineEdit *>(QStringLiteral("code"))->text();
    if (!RegExpUtil::checkEmail(email)) {
        AppUtils::toast(this, QStringLiteral("邮箱不正确"));
        co_return;
    }
    const auto vm = container().read(userViewModelProvider);
    const ResponseResult r = co_await vm->bindingEmail(email, code);
    if (!contextShown(QPointer<QWidget>(this)))
        co_return;
    // The message is shown for success and failure alike, and before pop(), because the sheet is
    // the widget it is shown for.
    AppUtils::toast(this, r.messageText());
    if (r.success)
        pop(this);
}

QCoro::Task<> showBottomBindingEmailDialog(QWidget *context)
{
    QCoro::Task<std::optional<bool>> shown = showBaseBottomDialog<bool>(context, new _ShowBottomBindingEmailDialog);
    co_await std::move(shown);
}

// ---- password sheet ----------------------------------------------------------------------------

_ShowBottomUserEditPasswordDialog::_ShowBottomUserEditPasswordDialog(QPointer<QWidget> page, QWidget *parent)
    : BaseBottomDialog(parent), m_page(std::move(page))
{
    setObjectName(QStringLiteral("passwordSheet"));
}

// A quarter of the window's height, but at least 160: a window 800 high gives 200, while one 480
// high would give 120 and gets 160.
double _ShowBottomUserEditPasswordDialog::setHeight(BuildContext &context, WidgetRef &)
{
    return std::max(160.0, context.windowSize().height() / 4.0);
}

void _ShowBottomUserEditPasswordDialog::buildChild(BuildContext &context, WidgetRef &)
{
    auto *column = context.layout<QVBoxLayout>();
    if (column->count() > 0)
        return;
    column->setContentsMargins(16, 0, 16, 16);
    column->addWidget(sheetTitleRow(
        context.body(), QStringLiteral("修改密码"), [this] { pop(this); }, [this] { spawn(done()); }));
    column->addSpacing(40);
    auto *field = hintedField(context.body(), QStringLiteral("password"), QStringLiteral("输入新密码"));
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    connect(field, &QLineEdit::returnPressed, this, [this] { spawn(done()); });
    auto *eye = AccountForm::eyeButton(field);
    // A layout set on the line edit itself places the eye button inside the field, at its right
    // end.
    auto *inField = new QHBoxLayout(field);
    inField->setContentsMargins(0, 0, 20, 0);
    inField->addStretch(1);
    inField->addWidget(eye);
    // Keeps the typed text from running under the eye button: 20 for the layout's right margin
    // plus 24 for the button, 44 in all.
    field->setTextMargins(0, 0, 20 + 24, 0);
    // Hidden at first; the flag lives in the field's echo mode, nowhere else.
    AccountForm::showHidden(eye, true, field);
    // The second argument is the state wanted next. A field in Password mode passes false and
    // shows its text; a readable one passes true and hides it.
    connect(eye, &QToolButton::clicked, this,
            [eye, field] { AccountForm::showHidden(eye, field->echoMode() != QLineEdit::Password, field); });
    column->addWidget(field);
    column->addStretch(1);
    focusSoon(field);
}

GuardedTask<> _ShowBottomUserEditPasswordDialog::done()
{
    auto *field = findChild<QLineEdit *>(QStringLiteral("password"));
    // Checked before anything is sent. Exactly 6 characters are enough, counted as code points,
    // and a shorter password leaves the sheet open.
    if (characters(field->text()) < 6) {
        AppUtils::toast(this, QStringLiteral("密码长度错误"));
        co_return;
    }
    KeyBoardUtils::hideKeyBoard();
    const auto vm = container().read(userViewModelProvider);
    QCoro::Task<ResponseResult> changing = vm->userOperation(field->text(), int(UserOperation::password));
    const ResponseResult r = co_await std::move(changing);
    if (!contextShown(QPointer<QWidget>(this)))
        co_return;
    AppUtils::toast(this, r.messageText());
    // A refused change leaves the sheet open and the account signed in.
    if (!r.success)
        co_return;
    // Copied out of the sheet before pop(), so the sign-out does not depend on a member of a sheet
    // that is closing.
    const QPointer<QWidget> page = m_page;
    pop(this);
    // The new password holds from the next sign-in: sign out now.
    spawn(vm->exitAccount(page));
}

// The context has two roles: the sheet is shown over it, and it is the page handed to the sign-out
// after a successful change.
QCoro::Task<> showBottomEditPasswordDialog(QWidget *context)
{
    QCoro::Task<std::optional<bool>> shown =
        showBaseBottomDialog<bool>(context, new _ShowBottomUserEditPasswordDialog(QPointer<QWidget>(context)));
    co_await std::move(shown);
}

} // namespace qv
