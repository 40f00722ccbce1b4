// What the log-in, registration and reset pages share: the checks of their actions (each answers
// the toast of the first failing test, or none), the invitation code from the clipboard, the
// password field's eye button and the exit confirmation of a back request.
#pragma once

#include <QCoro/QCoroTask>

#include <QString>

#include <optional>

class QLineEdit;
class QToolButton;
class QWidget;

namespace qv {

class AccountForm
{
public:
    // "https://", the web host of the build, "/invited/?invitation-code=".
    static QString invitationPrefix();
    // The part after the last prefix in text, or none when text has no prefix.
    static std::optional<QString> invitationCodeIn(const QString &text);
    // Puts the clipboard's invitation code into field, when the clipboard holds a link.
    static void checkInvitationCode(QLineEdit *field);

    static std::optional<QString> emailRegisterError(bool agreed, const QString &email, const QString &password);
    static std::optional<QString> accountRegisterError(bool agreed, const QString &account, const QString &password,
                                                       const QString &repeated);
    static std::optional<QString> resetError(const QString &email, const QString &password);

    // A password field with its eye button at the right end; the button toggles hidden.
    static QToolButton *eyeButton(QWidget *parent);
    static void showHidden(QToolButton *eye, bool hidden, QLineEdit *field);

    // A line edit with its hint as placeholder and accessible name.
    static QLineEdit *field(QWidget *parent, const QString &objectName, const QString &hintId);
};

} // namespace qv
