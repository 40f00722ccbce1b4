/*
 * Builds the two registration pages and the forgotten-password page, and sends what the user
 * typed. RegisterPageBase lays out the shared form once the home data is there, calls makeFields
 * for the subclass's own fields and renews the texts through retranslate on later builds too. A
 * press on the submit button spawns submit, which checks the input locally, starts the request and
 * hands its task to finish for the reaction to the result. ForgetPasswordPage also builds once and
 * then only refreshes, but does not derive from that base.
 */
#include "databases/settings.h"
#include "framework/async.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/dialogs.h"
#include "i18n/localization.h"
#include "router/app_router.h"
#include "router/back_hook.h"
#include "router/navigation_ext.h"
#include "ui/header/default_appbar.h"
#include "ui/home/main_home_view_model.h"
#include "ui/user/account_form.h"
#include "ui/user/user_pages.h"
#include "ui/user/user_view_model.h"
#include "utils/reg_exp_util.h"
#include "widget/placeholder_widgets.h"
#include "widget/svg_widget.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {

// A header icon that switches to the other registration page; the current page's is coloured.
QToolButton *switchButton(QWidget *page, const QString &asset, const QString &location, bool current,
                          const QString &nameId)
{
    auto *b = new QToolButton(page);
    b->setObjectName(location.mid(1));
    b->setAutoRaise(true);
    b->setIconSize(QSize(24, 24));
    const QColor colour = current ? page->palette().color(QPalette::Highlight) : QColor(Qt::gray);
    b->setIcon(QIcon(SvgWidget::render(asset, QSize(24, 24), colour, page->devicePixelRatioF())));
    b->setAccessibleName(Localization::i18n(nameId));
    b->setToolTip(b->accessibleName());
    // The cast gives null for a page that is not a BaseStateWidget, and the handler does not test
    // it, so callers have to pass one. The page is also the connection's context object, so the
    // handler goes when the page does.
    auto *screen = qobject_cast<BaseStateWidget *>(page);
    QObject::connect(b, &QToolButton::clicked, page,
                     [screen, location] { screen->container().read(rootRouter)->go(location); });
    return b;
}

} // namespace

RegisterPageBase::RegisterPageBase(bool byEmail, QWidget *parent, ProviderContainer *container)
    : BaseStateWidget(parent, container), m_byEmail(byEmail)
{
    setObjectName(byEmail ? QStringLiteral("UserRegisterPage") : QStringLiteral("UserAccountRegisterPage"));
    BackHook::install(this, BackHook::confirmExit(this));
}

void RegisterPageBase::buildWidget(BuildContext &context, WidgetRef &ref)
{
    // Watched, so the build runs again when the home data arrives. The form has to wait for it
    // because the agreement row takes its configuration.
    const std::optional<HomeData> home = ref.watch(homeDataProvider);
    const AppLifecycleState lifecycle = context.useAppLifecycleState();
    auto *column = context.layout<QVBoxLayout>();
    auto &loading = context.useMemo<QPointer<LoadingWidget>>([] { return QPointer<LoadingWidget>(); });
    if (!m_form && !loading) {
        loading = new LoadingWidget(false, QString(), {}, context.body());
        column->addWidget(loading);
    }
    // Entered once in the life of the page: m_form blocks a second run, so later builds keep the
    // widgets and the text typed into them, even if the home data should become empty again.
    if (home && !m_form) {
        if (loading)
            loading->hide();
        m_form = new QWidget(context.body());
        column->addWidget(m_form, 1);
        auto *outer = new QVBoxLayout(m_form);
        outer->setContentsMargins(0, 0, 0, 0);
        AppbarOptions header;
        header.actions = {switchButton(this, QStringLiteral("assets/svg/email.svg"), QStringLiteral("/register"),
                                       m_byEmail, QStringLiteral("邮箱注册")),
                          switchButton(this, QStringLiteral("assets/svg/person.svg"),
                                       QStringLiteral("/accountRegister"), !m_byEmail, QStringLiteral("账号注册"))};
        outer->addWidget(
            defaultAppbar(this, m_byEmail ? QStringLiteral("邮箱注册") : QStringLiteral("账号注册"), header));
        QVBoxLayout *form = AccountForm::formColumn(m_form, outer);
        // makeFields finds the column again as this widget's layout, so the form column has to
        // stay the widget's own layout and not become a nested one.
        QWidget *content = form->parentWidget();
        // The subclass's fields come above the invitation field. Being virtual, this call belongs
        // here and not in the constructor, where the subclass's version could not be reached.
        makeFields(content);
        m_invitation =
            AccountForm::field(content, QStringLiteral("invitation"), QStringLiteral("填写邀请码后获取绑定奖励"));
        form->addWidget(m_invitation);
        auto *agreement = new PrivacyAgreementWidget(home->config, content);
        agreement->setObjectName(QStringLiteral("agreement"));
        form->addWidget(agreement);
        m_toLogin = AccountForm::textButton(content, QStringLiteral("toLogin"));
        connect(m_toLogin, &QPushButton::clicked, this,
                [this] { container().read(rootRouter)->go(QStringLiteral("/login")); });
        form->addWidget(m_toLogin, 0, Qt::AlignRight);
        m_submit = new QPushButton(content);
        m_submit->setObjectName(QStringLiteral("submit"));
        m_submit->setMinimumHeight(44);
        connect(m_submit, &QPushButton::clicked, this, [this] { spawn(submit()); });
        form->addWidget(m_submit);
    }
    // Still loading: the fields below are null until the form is made, and retranslate uses them
    // without a test.
    if (!m_form)
        return;
    AccountForm::setHint(m_invitation, QStringLiteral("填写邀请码后获取绑定奖励"));
    AccountForm::setLabel(m_toLogin, QStringLiteral("已有账号?去登录"));
    AccountForm::setLabel(m_submit, QStringLiteral("注册"));
    retranslate();
    // Holds on every build in the resumed state, not only on the return to it. A press on an eye
    // button also rebuilds, so checkInvitationCode is called then as well.
    if (lifecycle == AppLifecycleState::resumed)
        AccountForm::checkInvitationCode(m_invitation);
}

// Common end of both submits: awaits the registration they started and passes its result to
// enterOrToast. The task is taken by value, so it lives in this coroutine's frame while the
// request runs.
GuardedTask<> RegisterPageBase::finish(QCoro::Task<ResponseResult> registration)
{
    const ResponseResult r = co_await std::move(registration);
    // The page may have been left during the request, in which case the result is dropped here.
    if (contextShown(this))
        AccountForm::enterOrToast(this, r);
}

// Sets m_password and m_eye as a side effect. Each makeFields has to call it, since retranslate
// and submit use m_password untested. The returned layout has no parent until the caller adds it
// to its column.
QHBoxLayout *RegisterPageBase::makePasswordRow(QWidget *form)
{
    auto *row = new QHBoxLayout;
    m_password = AccountForm::field(form, QStringLiteral("password"), QStringLiteral("password"));
    m_eye = AccountForm::eyeButton(form);
    connect(m_eye, &QToolButton::clicked, this, &RegisterPageBase::toggleHidden);
    row->addWidget(m_password, 1);
    row->addWidget(m_eye);
    return row;
}

void RegisterPageBase::toggleHidden()
{
    // Only the flag changes here; the rebuild reaches retranslate, which applies it to the fields
    // and the eye buttons.
    m_passwordHidden = !m_passwordHidden;
    markNeedsBuild();
}

// ---- by e-mail --------------------------------------------------------------------------------

void UserRegisterPage::makeFields(QWidget *form)
{
    auto *column = qobject_cast<QVBoxLayout *>(form->layout());
    m_email = AccountForm::field(form, QStringLiteral("email"), QStringLiteral("email"));
    column->addWidget(m_email);
    column->addLayout(makePasswordRow(form));
    column->addLayout(AccountForm::codeRow(this, form, QStringLiteral("验证码"), m_code, m_codeButton,
                                           [this](ButtonTimerState state) { return onCodeButton(state); }));
}

void UserRegisterPage::retranslate()
{
    AccountForm::setHint(m_email, QStringLiteral("email"));
    AccountForm::setHint(m_password, QStringLiteral("password"));
    AccountForm::setHint(m_code, QStringLiteral("验证码"));
    AccountForm::showHidden(m_eye, m_passwordHidden, m_password);
}

// At the end state it answers false at once and offers the account registration; otherwise it
// mails a code and hands back what sendEmailCode reports.
QCoro::Task<std::optional<bool>> UserRegisterPage::onCodeButton(ButtonTimerState state)
{
    if (state == ButtonTimerState::end) {
        // The dialog runs in its own task, so the button is not kept waiting for the user's
        // choice. The page is a parameter and not a capture: parameters are copied into the
        // coroutine frame, while captures would die with the temporary lambda at the end of this
        // statement.
        spawn([](UserRegisterPage *page) -> GuardedTask<> {
            DialogOptions o;
            o.title = Localization::i18n(QStringLiteral("邮箱验证码未收到?"));
            o.message = Localization::i18n(QStringLiteral("尝试使用账号密码进行注册"));
            o.okLabel = Localization::i18n(QStringLiteral("ok"));
            o.cancelLabel = Localization::i18n(QStringLiteral("cancel"));
            o.barrierDismissible = false;
            const OkCancelResult answer = co_await showOkCancelAlertDialog(page, o);
            if (answer == OkCancelResult::ok)
                page->container().read(rootRouter)->go(QStringLiteral("/accountRegister"));
        }(this));
        co_return false;
    }
    const QString badEmail = QStringLiteral("邮箱不正确");
    QCoro::Task<std::optional<bool>> send = AccountForm::sendEmailCode(this, m_email->text(), 0, badEmail);
    co_return co_await std::move(send);
}

// Input is checked before anything is sent: an error is shown as a toast and ends the submit. The
// mailed code is not part of that check and goes to the request as typed, even when empty.
QCoro::Task<> UserRegisterPage::submit()
{
    KeyBoardUtils::hideKeyBoard();
    if (const auto error =
            AccountForm::emailRegisterError(Settings::isAgreePrivateAgreement(), m_email->text(), m_password->text())) {
        AppUtils::toast(this, *error);
        co_return;
    }
    co_await finish(container()
                        .read(userViewModelProvider)
                        ->register_(m_email->text(), m_invitation->text(), m_password->text(), m_code->text()));
}

// ---- by account name --------------------------------------------------------------------------

void UserAccountRegisterPage::makeFields(QWidget *form)
{
    auto *column = qobject_cast<QVBoxLayout *>(form->layout());
    m_account = AccountForm::field(form, QStringLiteral("account"), QStringLiteral("账号"));
    column->addWidget(m_account);
    column->addLayout(makePasswordRow(form));
    auto *repeatRow = new QHBoxLayout;
    m_repeat = AccountForm::field(form, QStringLiteral("repeat"), QStringLiteral("再次输入新密码"));
    m_eye2 = AccountForm::eyeButton(form);
    // This button toggles the same flag as the first eye, so both passwords are shown or hidden
    // together. Its own object name keeps the two apart for lookups.
    m_eye2->setObjectName(QStringLiteral("eye2"));
    connect(m_eye2, &QToolButton::clicked, this, &UserAccountRegisterPage::toggleHidden);
    repeatRow->addWidget(m_repeat, 1);
    repeatRow->addWidget(m_eye2);
    column->addLayout(repeatRow);
}

void UserAccountRegisterPage::retranslate()
{
    AccountForm::setHint(m_account, QStringLiteral("账号"));
    AccountForm::setHint(m_password, QStringLiteral("password"));
    AccountForm::setHint(m_repeat, QStringLiteral("再次输入新密码"));
    AccountForm::showHidden(m_eye, m_passwordHidden, m_password);
    AccountForm::showHidden(m_eye2, m_passwordHidden, m_repeat);
}

// The repeated password goes only into the local check; the request carries the first one.
QCoro::Task<> UserAccountRegisterPage::submit()
{
    KeyBoardUtils::hideKeyBoard();
    if (const auto error = AccountForm::accountRegisterError(Settings::isAgreePrivateAgreement(), m_account->text(),
                                                             m_password->text(), m_repeat->text())) {
        AppUtils::toast(this, *error);
        co_return;
    }
    co_await finish(container()
                        .read(userViewModelProvider)
                        ->accountRegister(m_account->text(), m_invitation->text(), m_password->text()));
}

// ---- forgotten password -----------------------------------------------------------------------

ForgetPasswordPage::ForgetPasswordPage(QWidget *parent, ProviderContainer *container)
    : BaseStateWidget(parent, container)
{
    setObjectName(QStringLiteral("ForgetPasswordPage"));
}

void ForgetPasswordPage::buildWidget(BuildContext &context, WidgetRef &)
{
    auto *column = context.layout<QVBoxLayout>();
    if (!m_email) {
        AppbarOptions header;
        header.isNeedBack = true;
        column->addWidget(defaultAppbar(this, QStringLiteral("找回密码"), header));
        QVBoxLayout *form = AccountForm::formColumn(context.body(), column);
        QWidget *content = form->parentWidget();
        m_email = AccountForm::field(content, QStringLiteral("email"), QStringLiteral("输入邮箱"));
        form->addWidget(m_email);
        m_password = AccountForm::field(content, QStringLiteral("password"), QStringLiteral("输入新密码"));
        m_password->setEchoMode(QLineEdit::Password);
        form->addWidget(m_password);
        form->addLayout(AccountForm::codeRow(this, content, QStringLiteral("输入验证码"), m_code, m_codeButton,
                                             [this](ButtonTimerState state) { return onCodeButton(state); }));
        m_code->setMaxLength(6);
        // Only a hint for on-screen keyboards and input methods; letters from a hardware keyboard
        // still get in, up to the six characters set above.
        m_code->setInputMethodHints(Qt::ImhDigitsOnly);
        m_ok = new QPushButton(content);
        m_ok->setObjectName(QStringLiteral("ok"));
        m_ok->setMinimumSize(160, 44);
        connect(m_ok, &QPushButton::clicked, this, [this] { spawn(reset()); });
        form->addWidget(m_ok, 0, Qt::AlignHCenter);
        QPointer<ForgetPasswordPage> self(this);
        // The focus is set by an effect of the first build only, so later rebuilds do not pull it
        // back from another field. The page may be gone when the effect runs, hence the QPointer.
        context.useEffect([self] {
            if (self)
                self->m_email->setFocus();
            return std::function<void()>();
        });
    } else {
        // Keeps the hook calls the same on each build: both branches call useEffect once.
        context.useEffect([] { return std::function<void()>(); });
    }
    AccountForm::setHint(m_email, QStringLiteral("输入邮箱"));
    AccountForm::setHint(m_password, QStringLiteral("输入新密码"));
    AccountForm::setHint(m_code, QStringLiteral("输入验证码"));
    AccountForm::setLabel(m_ok, QStringLiteral("ok"));
}

QCoro::Task<std::optional<bool>> ForgetPasswordPage::onCodeButton(ButtonTimerState state)
{
    if (state == ButtonTimerState::end)
        co_return false;
    const QString badEmail = QStringLiteral("emailError");
    QCoro::Task<std::optional<bool>> send = AccountForm::sendEmailCode(this, m_email->text(), 2, badEmail);
    co_return co_await std::move(send);
}

GuardedTask<> ForgetPasswordPage::reset()
{
    KeyBoardUtils::hideKeyBoard();
    if (const auto error = AccountForm::resetError(m_email->text(), m_password->text())) {
        AppUtils::toast(this, *error);
        co_return;
    }
    Json other = Json::object();
    other["verifyCode"] = m_code->text().toStdString();
    other["findType"] = 0;
    other["email"] = m_email->text().toStdString();
    const bool done = co_await container()
                          .read(userViewModelProvider)
                          ->forgetPassword(QPointer<QWidget>(this), m_password->text(), other);
    // After a failure the page stays open with its input; it closes only on success and if it is
    // still shown.
    if (done && contextShown(this))
        co_await NavigationExt::cpop(this);
}

} // namespace qv
