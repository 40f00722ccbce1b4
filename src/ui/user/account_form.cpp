#include "ui/user/account_form.h"

#include "build_config.h"
#include "i18n/localization.h"
#include "platform/desktop_services.h"
#include "utils/reg_exp_util.h"
#include "widget/svg_widget.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>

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

QToolButton *AccountForm::eyeButton(QWidget *parent)
{
    auto *eye = new QToolButton(parent);
    eye->setObjectName(QStringLiteral("eye"));
    eye->setAutoRaise(true);
    eye->setCursor(Qt::PointingHandCursor);
    eye->setIconSize(QSize(20, 20));
    return eye;
}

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
    edit->setPlaceholderText(Localization::i18n(hintId));
    edit->setAccessibleName(edit->placeholderText());
    edit->setMinimumHeight(40);
    return edit;
}

} // namespace qv
