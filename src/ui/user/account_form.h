// What the log-in, registration and reset pages share: the checks of their actions (each answers
// the toast of the first failing test, or none), the invitation code from the clipboard, the
// password field's eye button, the e-mail code row, their fields and text buttons.
#pragma once

#include "widget/form_widgets.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QToolButton;
class QWidget;

namespace qv {

class BaseStateWidget;
struct ResponseResult;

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
    // The hint of a field again (after a change of language): placeholder and accessible name.
    static void setHint(QLineEdit *field, const QString &hintId);
    // The form's column, 420 pixels wide, centred in outer with a stretch under it; answers its
    // layout (the column widget is the layout's parent widget).
    static QVBoxLayout *formColumn(QWidget *parent, QVBoxLayout *outer);
    // A flat text button (a link to another page); its text comes from setLabel.
    static QPushButton *textButton(QWidget *parent, const QString &objectName);
    // A button's text in the current language, also its accessible name.
    static void setLabel(QAbstractButton *button, const QString &textId);

    // The e-mail code row under parent: the code field ("code", hint hintId) and the timer button
    // ("codeButton"), whose presses go to onPress while page lives.
    static QHBoxLayout *codeRow(QWidget *page, QWidget *parent, const QString &hintId, QLineEdit *&code,
                                SecondTimerButton *&button, SecondTimerButton::Callback onPress);
    // After a sign-in or a registration answered r: the home page, or the service's message.
    static void enterOrToast(BaseStateWidget *page, const ResponseResult &r);
    // A code button's press: asks the service to mail a code to email (type 0 registration, 2
    // reset) and toasts its answer; an address that is no e-mail gets the toast badEmail instead.
    // Answers whether the countdown runs.
    static QCoro::Task<std::optional<bool>> sendEmailCode(BaseStateWidget *page, QString email, qint64 type,
                                                          QString badEmail);
};

} // namespace qv
