/*
 * Shows the login form, signs an account in and offers the accounts remembered on this device. The
 * first build of a page object starts the start-up tasks without waiting for them and makes the
 * form; every build then sets the texts and visibility again. Handlers therefore change a member
 * or a setting and ask for a new build instead of updating the controls themselves. The sheet of
 * remembered accounts returns the chosen name, which goes into the account field, and it rewrites
 * the stored list when accounts are forgotten.
 */
#include "databases/settings.h"
#include "framework/async.h"
#include "framework/ui/app_utils.h"
#include "i18n/localization.h"
#include "i18n/my_i18n.h"
#include "router/app_router.h"
#include "router/back_hook.h"
#include "router/navigation_ext.h"
#include "ui/header/default_appbar.h"
#include "ui/home/main_home_view_model.h"
#include "ui/notice/center_activity_dialog.h"
#include "ui/screen_utils.h"
#include "ui/user/account_form.h"
#include "ui/user/user_pages.h"
#include "ui/user/user_view_model.h"
#include "utils/reg_exp_util.h"
#include "utils/wakelock_utils.h"
#include "widget/common_widgets.h"
#include "widget/form_widgets.h"
#include "widget/placeholder_widgets.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace qv {

namespace {

using namespace std::chrono_literals;

// Both arguments are held by value across the waits: the shared pointer keeps the view model
// alive, and the guarded pointer tells whether the page still exists.
QCoro::Task<> showFirstActivity(std::shared_ptr<UserViewModel> vm, QPointer<QWidget> page)
{
    const std::optional<Activity> activity = co_await vm->firstEnterApplicationActivity();
    // There may be no activity to show, or the page may have been left during the request.
    if (activity && contextShown(page))
        co_await showCenterActivityDialog(page.data(), *activity);
}

QCoro::Task<> leavePlayerModeLater(QPointer<QWidget> page)
{
    co_await Platform<Clock>::get().delay(100ms);
    // The page can be destroyed during the delay, so the pointer is tested before it is used.
    if (page && ScreenUtils::isRotate(page.data()))
        co_await SystemChromeUtils::exitPlayerModel();
}

// With no stored language, the desktop's language becomes the stored one.
void adoptDesktopLanguage()
{
    // A language already stored wins over the desktop's.
    if (Settings::i18nString())
        return;
    // Keeps the part before the underscore: "zh_CN" becomes "zh". A name without an underscore is
    // kept whole.
    const QString code = QLocale().name().section(QLatin1Char('_'), 0, 0);
    // Storing is not waited for. The translations are switched directly below, so the texts set
    // later in the same build already use the language.
    spawn(Settings::i18nString(code));
    MyI18n::translations().setLocale(code);
}

} // namespace

UserLoginPage::UserLoginPage(QWidget *parent, ProviderContainer *container) : BaseStateWidget(parent, container)
{
    setObjectName(QStringLiteral("UserLoginPage"));
    BackHook::install(this, BackHook::confirmExit(this));
}

// The tasks are spawned and not awaited, so the form does not wait for them. The part for a first
// start only reads its flag and does not clear it.
void UserLoginPage::runStartTasks(WidgetRef &ref)
{
    ++m_startTaskRuns;
    // The agreement has to be ticked again at every showing of the page.
    spawn(Settings::isAgreePrivateAgreement(false));
    if (Settings::isFirstEnterApplication()) {
        KeyBoardUtils::hideKeyBoard();
        spawn(Settings::wakelockEnabled(true));
        spawn(WakelockUtils::instance().enable());
        spawn(showFirstActivity(ref.read(userViewModelProvider), QPointer<QWidget>(this)));
    }
    spawn(leavePlayerModeLater(QPointer<QWidget>(this)));
    spawn(ref.read(mainHomeViewModelProvider)->initialize());
}

void UserLoginPage::buildWidget(BuildContext &context, WidgetRef &ref)
{
    // Comes before any text is looked up, so the first form already appears in the adopted
    // language.
    adoptDesktopLanguage();
    // Before any control exists, once per page object (never per build).
    context.useMemo<bool>([&] {
        runStartTasks(ref);
        // The value has no use; it only gives useMemo something to keep, so that the tasks do not
        // run again.
        return true;
    });
    const std::optional<HomeData> home = ref.watch(homeDataProvider);
    // Puts the column on the body. makeForm fetches it from there, so this has to come first.
    context.layout<QVBoxLayout>();
    // The form draws at once; only the agreements' addresses wait for the configuration (until
    // then their links open nothing).
    if (!m_form)
        makeForm(context);
    if (home)
        m_agreement->setConfig(home->config);
    // Texts are set at each build and not only in makeForm, so a change of language reaches
    // controls that already exist.
    m_account->setPlaceholderText(Localization::i18n(QStringLiteral("账号或邮箱")));
    m_account->setAccessibleName(m_account->placeholderText());
    m_password->setPlaceholderText(Localization::i18n(QStringLiteral("password")));
    m_password->setAccessibleName(m_password->placeholderText());
    // Here the flag flipped by the eye button takes effect, in the build that its handler asks
    // for.
    AccountForm::showHidden(m_eye, m_passwordHidden, m_password);
    AccountForm::setLabel(m_history, QStringLiteral("历史账号"));
    // With no remembered accounts there is nothing to choose, so the button disappears.
    m_history->setVisible(!Settings::accounts().isEmpty());
    AccountForm::setLabel(m_forget, QStringLiteral("找回密码"));
    AccountForm::setLabel(m_toRegister, QStringLiteral("没有账号?去注册"));
    AccountForm::setLabel(m_login, QStringLiteral("login"));
}

// Runs once per page. It fills the member pointers that buildWidget uses right afterwards, and a
// set m_form marks the work as done.
void UserLoginPage::makeForm(BuildContext &context)
{
    auto *column = qobject_cast<QVBoxLayout *>(context.body()->layout());
    m_form = new QWidget(context.body());
    m_form->setObjectName(QStringLiteral("loginForm"));
    column->addWidget(m_form, 1);
    auto *outer = new QVBoxLayout(m_form);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(defaultAppbar(this, QStringLiteral("login")));

    QVBoxLayout *form = AccountForm::formColumn(m_form, outer);
    QWidget *content = form->parentWidget();

    auto *accountRow = new QHBoxLayout;
    m_account = AccountForm::field(content, QStringLiteral("account"), QStringLiteral("账号或邮箱"));
    m_history = AccountForm::textButton(content, QStringLiteral("historyAccounts"));
    connect(m_history, &QPushButton::clicked, this, [this] { spawn(openHistory()); });
    accountRow->addWidget(m_account, 1);
    accountRow->addWidget(m_history);
    form->addLayout(accountRow);

    auto *passwordRow = new QHBoxLayout;
    m_password = AccountForm::field(content, QStringLiteral("password"), QStringLiteral("password"));
    m_eye = AccountForm::eyeButton(content);
    connect(m_eye, &QToolButton::clicked, this, [this] {
        m_passwordHidden = !m_passwordHidden;
        markNeedsBuild();
    });
    passwordRow->addWidget(m_password, 1);
    passwordRow->addWidget(m_eye);
    form->addLayout(passwordRow);
    connect(m_password, &QLineEdit::returnPressed, this, [this] { spawn(login()); });

    // Starts with an empty configuration, which buildWidget replaces once the home data is there.
    m_agreement = new PrivacyAgreementWidget(AppConfigData(), content);
    m_agreement->setObjectName(QStringLiteral("agreement"));
    form->addWidget(m_agreement);

    auto *links = new QHBoxLayout;
    m_forget = AccountForm::textButton(content, QStringLiteral("forgetPassword"));
    // The new page gets this page's container, so both work with the same provider state.
    connect(m_forget, &QPushButton::clicked, this,
            [this] { spawn(NavigationExt::to(this, new ForgetPasswordPage(nullptr, &container()))); });
    m_toRegister = AccountForm::textButton(content, QStringLiteral("toRegister"));
    connect(m_toRegister, &QPushButton::clicked, this,
            [this] { container().read(rootRouter)->go(QStringLiteral("/accountRegister")); });
    links->addWidget(m_forget);
    links->addStretch(1);
    links->addWidget(m_toRegister);
    form->addLayout(links);

    m_login = new QPushButton(content);
    m_login->setObjectName(QStringLiteral("login"));
    m_login->setMinimumHeight(44);
    m_login->setDefault(true);
    connect(m_login, &QPushButton::clicked, this, [this] { spawn(login()); });
    form->addWidget(m_login);
}

GuardedTask<> UserLoginPage::login()
{
    KeyBoardUtils::hideKeyBoard();
    // runStartTasks has stored false for this page, so a login gets past this point only after the
    // flag has been set again.
    if (!Settings::isAgreePrivateAgreement()) {
        AppUtils::toast(this, QStringLiteral("需要同意隐私协议"));
        co_return;
    }
    const QString account = m_account->text();
    // Text in the form of an e-mail address gives type 0, anything else, such as "alice", gives
    // type 1.
    const qint64 loginType = RegExpUtil::checkEmail(account) ? 0 : 1;
    const std::shared_ptr<UserViewModel> vm = container().read(userViewModelProvider);
    const ResponseResult r = co_await vm->login(account, loginType, m_password->text());
    // If the page has gone during the request, the result is neither acted on nor shown.
    if (contextShown(this))
        AccountForm::enterOrToast(this, r);
}

GuardedTask<> UserLoginPage::openHistory()
{
    KeyBoardUtils::hideKeyBoard();
    const std::optional<QString> chosen = co_await showBottomHisotryAccountDialog(this);
    // Leaving the sheet without a choice keeps what is already typed.
    if (chosen)
        m_account->setText(*chosen);
    // Needed without a choice too: accounts may have been forgotten in the sheet, and the history
    // button has to vanish with the last one.
    markNeedsBuild();
}

// ---- remembered accounts ----------------------------------------------------------------------

namespace {

// A row of the sheet: a tap chooses the account, a long press (or the context menu) forgets it.
class HistoryAccountRow : public QPushButton
{
public:
    // The hold is measured at release: from 500 ms on it counts as a long press, and nothing
    // happens while the button is still down.
    static constexpr qint64 kLongPressMs = 500;
    HistoryAccountRow(const QString &account, QWidget *parent) : QPushButton(account, parent)
    {
        setObjectName(QStringLiteral("account:") + account);
        setAccessibleName(account);
        setFlat(true);
        setMinimumHeight(59);
        setStyleSheet(QStringLiteral("text-align: left; padding-left: 16px;"));
        // The text is enlarged by 15 percent in the unit the font uses: 10 points become 11.5, and
        // 14 pixels become 16 after rounding.
        QFont f = font();
        // The application font may be set in pixels (point size -1).
        if (f.pointSizeF() > 0)
            f.setPointSizeF(f.pointSizeF() * 1.15);
        else
            f.setPixelSize(qRound(f.pixelSize() * 1.15));
        f.setWeight(QFont::Medium);
        setFont(f);
        // Turns a request for a context menu, including one from the keyboard, into a signal, so
        // an account can be forgotten without holding a button.
        setContextMenuPolicy(Qt::CustomContextMenu);
        connect(this, &QWidget::customContextMenuRequested, this, [this] { longPressed(); });
    }
    std::function<void()> onTap;
    std::function<void()> onLongPress;

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        m_pressed.start();
        QPushButton::mousePressEvent(e);
    }
    // Does not pass the release to QPushButton, so a mouse click never emits clicked(). That is
    // why the pressed look has to be reset by hand here.
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        const bool held = m_pressed.isValid() && m_pressed.elapsed() >= kLongPressMs;
        // Cleared at each release, so a release without a press before it cannot count as held.
        m_pressed.invalidate();
        setDown(false);
        // Moving off the row before letting go cancels both actions.
        if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()))
            return;
        // The callback comes last because a tap closes the sheet to which this row belongs.
        if (held)
            longPressed();
        else if (onTap)
            onTap();
    }
    // These keys choose the account at once, on the press; other keys keep the button's usual
    // handling.
    void keyPressEvent(QKeyEvent *e) override
    {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && onTap)
            onTap();
        else
            QPushButton::keyPressEvent(e);
    }

private:
    void longPressed()
    {
        if (onLongPress)
            onLongPress();
    }
    QElapsedTimer m_pressed;
};

} // namespace

// Three remembered accounts give 60 + 180 = 240; an empty list still leaves 60.
double _ShowBottomHisotryAccountDialog::setHeight(BuildContext &, WidgetRef &)
{
    return 60 + 60 * Settings::accounts().size();
}

void _ShowBottomHisotryAccountDialog::buildChild(BuildContext &context, WidgetRef &)
{
    auto *column = context.layout<QVBoxLayout>();
    column->setSpacing(0);
    auto *clear = context.child<QPushButton>(QStringLiteral("clearAccounts"), nullptr, [this, column](QPushButton *b) {
        b->setFlat(true);
        b->setMinimumHeight(50);
        column->addWidget(b, 0, Qt::AlignRight);
        connect(b, &QPushButton::clicked, this, [this] {
            // Overwrites the list with an empty one and closes the sheet without choosing an
            // account.
            spawn(Settings::accounts(QStringList()));
            popRoute(this);
        });
    });
    AccountForm::setLabel(clear, QStringLiteral("清除账号记录"));
    auto *rows = context.child<QWidget>(QStringLiteral("rows"), column);
    // A missing layout marks the first build. The stretch belongs inside this test, as each
    // further build would otherwise add another one.
    if (!rows->layout()) {
        auto *l = new QVBoxLayout(rows);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        column->addStretch(1);
    }
    // The list is small: its rows are made again at each build, in the stored order.
    for (QWidget *old : rows->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        // deleteLater() waits for the event loop, so the old rows are hidden first and do not show
        // beside the new ones.
        old->hide();
        old->deleteLater();
    }
    const QStringList accounts = Settings::accounts();
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        const QString account = accounts.at(i);
        // Dividers stand only between rows: three accounts have two.
        if (i > 0)
            rows->layout()->addWidget(new CustomDivider(0.2, rows));
        auto *row = new HistoryAccountRow(account, rows);
        row->onTap = [this, account] { popWith(account); };
        row->onLongPress = [this, account] {
            QPointer<_ShowBottomHisotryAccountDialog> self(this);
            // The values are passed as parameters and not captured: a coroutine copies its
            // parameters into its own frame, while captures would die with this temporary lambda
            // at the first wait.
            spawn([](QPointer<_ShowBottomHisotryAccountDialog> sheet, QString a) -> QCoro::Task<> {
                // The removal has to finish before the rebuild, which reads the stored list again.
                co_await Settings::removeAccount(a);
                if (sheet)
                    sheet->markNeedsBuild();
            }(self, account));
        };
        rows->layout()->addWidget(row);
    }
}

// Gives the tapped account, or none when the sheet closes without a choice.
QCoro::Task<std::optional<QString>> showBottomHisotryAccountDialog(QWidget *context)
{
    return showBaseBottomDialog<QString>(context, new _ShowBottomHisotryAccountDialog());
}

} // namespace qv
