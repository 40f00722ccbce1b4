/*
 * Checks what the user typed before a request is made, picks an invitation code out of the
 * clipboard, builds the small widgets of the account forms and carries out a code button's press.
 * The class keeps no state: the pages own the widgets and pass them back in. Translated text is
 * resolved at the moment of the call, so setHint, setLabel and showHidden have to be called again
 * when the language changes. codeRow wires a button to a callback, and sendEmailCode has the
 * return type such a callback needs: its answer travels back through the button and decides about
 * the countdown.
 */
#include "ui/user/account_form.h"

#include "build_config.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/base_state_widget.h"
#include "i18n/localization.h"
#include "platform/desktop_services.h"
#include "router/app_router.h"
#include "router/navigation_ext.h"
#include "ui/user/user_view_model.h"
#include "utils/reg_exp_util.h"
#include "widget/svg_widget.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

QString AccountForm::invitationPrefix()
{
    return QStringLiteral("https://") + QString::fromUtf8(build::kWebHost)
        + QStringLiteral("/invited/?invitation-code=");
}

std::optional<QString> AccountForm::invitationCodeIn(const QString &text)
{
    const QString prefix = invitationPrefix();
    const qsizetype at = text.lastIndexOf(prefix);
    if (text.isEmpty() || at < 0)
        return std::nullopt;
    return text.mid(at + prefix.size());
}

// Without a link in the clipboard the field keeps what the user typed; with one, its content is
// replaced.
void AccountForm::checkInvitationCode(QLineEdit *field)
{
    if (const auto code = invitationCodeIn(Platform<Clipboard>::get().text()))
        field->setText(*code);
}

std::optional<QString> AccountForm::emailRegisterError(bool agreed, const QString &email, const QString &password)
{
    if (!agreed)
        return QStringLiteral("需要同意隐私协议才能继续");
    if (!RegExpUtil::checkEmail(email))
        return QStringLiteral("邮箱不正确");
    if (password.size() < 6)
        return QStringLiteral("密码太短了");
    return std::nullopt;
}

// The order of the tests decides which message is seen. An account of 3 Chinese characters is told
// about its length, one of 6 about the Chinese characters. Lengths of 6 to 18 pass, both ends
// included, counted in UTF-16 units, so "user_01" with 7 is accepted while "user-01" fails on the
// "-".
std::optional<QString> AccountForm::accountRegisterError(bool agreed, const QString &account, const QString &password,
                                                         const QString &repeated)
{
    if (!agreed)
        return QStringLiteral("需要同意隐私协议才能继续");
    if (account.size() < 6)
        return QStringLiteral("账号不能小于6位");
    if (RegExpUtil::checkContiansCN(account))
        return QStringLiteral("账号不能包含中文");
    if (account.size() > 18)
        return QStringLiteral("账号不能大于18位");
    // "\W" by its ASCII meaning: anything but a letter, a digit or "_".
    for (const QChar c : account)
        if (!(c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('_'))))
            return QStringLiteral("账号不能包含特殊字符");
    if (password.size() < 6)
        return QStringLiteral("密码太短了");
    if (repeated != password)
        return QStringLiteral("两次输入的密码不相同");
    return std::nullopt;
}

std::optional<QString> AccountForm::resetError(const QString &email, const QString &password)
{
    if (!RegExpUtil::checkEmail(email))
        return QStringLiteral("邮箱不正确");
    if (password.size() < 6)
        return QStringLiteral("密码太短了");
    return std::nullopt;
}

// The button has no icon and no name until showHidden is called for it. The icon size matches the
// 20 by 20 picture rendered there.
QToolButton *AccountForm::eyeButton(QWidget *parent)
{
    auto *eye = new QToolButton(parent);
    eye->setObjectName(QStringLiteral("eye"));
    eye->setAutoRaise(true);
    eye->setCursor(Qt::PointingHandCursor);
    eye->setIconSize(QSize(20, 20));
    return eye;
}

// The icon shows the present state, while the name and tooltip tell what a press will do: a hidden
// password has the crossed eye and "显示密码". The picture is rendered with the palette's colour and
// the screen's pixel ratio of this moment, so a change of theme needs another call.
void AccountForm::showHidden(QToolButton *eye, bool hidden, QLineEdit *field)
{
    field->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    const QColor tint = eye->palette().color(QPalette::ButtonText);
    eye->setIcon(QIcon(
        SvgWidget::render(hidden ? QStringLiteral("assets/svg/eye_off.svg") : QStringLiteral("assets/svg/eye.svg"),
                          QSize(20, 20), tint, eye->devicePixelRatioF())));
    eye->setAccessibleName(Localization::i18n(hidden ? QStringLiteral("显示密码") : QStringLiteral("隐藏密码")));
    eye->setToolTip(eye->accessibleName());
}

QLineEdit *AccountForm::field(QWidget *parent, const QString &objectName, const QString &hintId)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    setHint(edit, hintId);
    edit->setMinimumHeight(40);
    return edit;
}

void AccountForm::setHint(QLineEdit *field, const QString &hintId)
{
    field->setPlaceholderText(Localization::i18n(hintId));
    field->setAccessibleName(field->placeholderText());
}

// Of the 420 pixels the side margins take 20 each, which leaves 380 for the fields.
QVBoxLayout *AccountForm::formColumn(QWidget *parent, QVBoxLayout *outer)
{
    auto *content = new QWidget(parent);
    content->setFixedWidth(420);
    auto *form = new QVBoxLayout(content);
    form->setContentsMargins(20, 30, 20, 20);
    form->setSpacing(14);
    outer->addWidget(content, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    return form;
}

QPushButton *AccountForm::textButton(QWidget *parent, const QString &objectName)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(objectName);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

void AccountForm::setLabel(QAbstractButton *button, const QString &textId)
{
    button->setText(Localization::i18n(textId));
    button->setAccessibleName(button->text());
}

// Sets code and button to the new widgets, both children of parent. The row itself has no parent
// yet, so the caller must add it to a layout.
QHBoxLayout *AccountForm::codeRow(QWidget *page, QWidget *parent, const QString &hintId, QLineEdit *&code,
                                  SecondTimerButton *&button, SecondTimerButton::Callback onPress)
{
    auto *row = new QHBoxLayout;
    code = field(parent, QStringLiteral("code"), hintId);
    QPointer<QWidget> self(page);
    // The button waits for the answer, so this stays a plain task: a page gone answers no countdown.
    button = new SecondTimerButton(
        [self, onPress = std::move(onPress)](ButtonTimerState state) -> QCoro::Task<std::optional<bool>> {
            // This covers only a page that is gone before the press; onPress must check again
            // after its own waits.
            if (!self)
                co_return false;
            co_return co_await onPress(state);
        },
        parent);
    button->setObjectName(QStringLiteral("codeButton"));
    row->addWidget(code, 1);
    row->addWidget(button);
    return row;
}

void AccountForm::enterOrToast(BaseStateWidget *page, const ResponseResult &r)
{
    if (r.success)
        page->container().read(rootRouter)->go(QStringLiteral("/"));
    else
        AppUtils::toast(page, r.messageText());
}

// The strings are taken by value because the coroutine still needs them after it has been
// suspended. Only a successful answer of the service returns true; a bad address returns before
// any request is sent.
QCoro::Task<std::optional<bool>> AccountForm::sendEmailCode(BaseStateWidget *page, QString email, qint64 type,
                                                            QString badEmail)
{
    KeyBoardUtils::hideKeyBoard();
    if (!RegExpUtil::checkEmail(email)) {
        AppUtils::toast(page, badEmail);
        co_return false;
    }
    // The button waits for the answer, so the page is checked by hand after the request.
    QPointer<QWidget> self(page);
    const ResponseResult r = co_await page->container().read(userViewModelProvider)->sendEmailVerifyCode(email, type);
    if (!contextShown(self))
        co_return false;
    AppUtils::toast(page, r.messageText());
    co_return r.success;
}

} // namespace qv
