// The account pages: log-in ("/login"), registration by e-mail ("/register") and by account name
// ("/accountRegister"), the forgotten password (pushed from the log-in page), and the sheet of
// remembered accounts.
#pragma once

#include "framework/guarded_task.h"
#include "framework/ui/base_state_widget.h"
#include "framework/ui/bottom_sheet.h"
#include "http/base_resp.h"
#include "widget/form_widgets.h"

#include <QPointer>

#include <optional>

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace qv {

class PrivacyAgreementWidget;

// The fields of a page that mails a code: the e-mail address, the code and the code's button.
class EmailCodeFields
{
public:
    QLineEdit *emailField() const { return m_email; }
    QLineEdit *codeField() const { return m_code; }
    SecondTimerButton *codeButton() const { return m_codeButton; }

protected:
    QLineEdit *m_email = nullptr;
    QLineEdit *m_code = nullptr;
    SecondTimerButton *m_codeButton = nullptr;
};

class UserLoginPage : public BaseStateWidget
{
    Q_OBJECT
public:
    explicit UserLoginPage(QWidget *parent = nullptr, ProviderContainer *container = nullptr);

    QLineEdit *accountField() const { return m_account; }
    QLineEdit *passwordField() const { return m_password; }
    // How many times the start tasks ran on this page (once per page object).
    int startTaskRuns() const { return m_startTaskRuns; }

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;

private:
    void runStartTasks(WidgetRef &ref);
    void makeForm(BuildContext &context);
    GuardedTask<> login();
    GuardedTask<> openHistory();

    int m_startTaskRuns = 0;
    bool m_passwordHidden = true;
    QWidget *m_form = nullptr;
    PrivacyAgreementWidget *m_agreement = nullptr;
    QLineEdit *m_account = nullptr;
    QLineEdit *m_password = nullptr;
    QToolButton *m_eye = nullptr;
    QPushButton *m_history = nullptr;
    QPushButton *m_forget = nullptr;
    QPushButton *m_toRegister = nullptr;
    QPushButton *m_login = nullptr;
};

// The registration pages share the agreement row, the invitation field, the password field with
// its eye button and the header with the two page switches.
class RegisterPageBase : public BaseStateWidget
{
    Q_OBJECT
public:
    RegisterPageBase(bool byEmail, QWidget *parent, ProviderContainer *container);
    QLineEdit *invitationField() const { return m_invitation; }
    QLineEdit *passwordField() const { return m_password; }

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;
    virtual void makeFields(QWidget *form) = 0;
    virtual void retranslate() = 0;
    virtual QCoro::Task<> submit() = 0;
    GuardedTask<> finish(QCoro::Task<ResponseResult> registration);
    // The password field ("password") with its eye button, which shows or hides the passwords.
    QHBoxLayout *makePasswordRow(QWidget *form);
    void toggleHidden();

    bool m_byEmail;
    bool m_passwordHidden = true;
    QWidget *m_form = nullptr;
    QLineEdit *m_invitation = nullptr;
    QLineEdit *m_password = nullptr;
    QToolButton *m_eye = nullptr;
    QPushButton *m_toLogin = nullptr;
    QPushButton *m_submit = nullptr;
};

class UserRegisterPage : public RegisterPageBase, public EmailCodeFields
{
    Q_OBJECT
public:
    explicit UserRegisterPage(QWidget *parent = nullptr, ProviderContainer *container = nullptr)
        : RegisterPageBase(true, parent, container)
    {
    }
    // The code button's callback.
    QCoro::Task<std::optional<bool>> onCodeButton(ButtonTimerState state);

protected:
    void makeFields(QWidget *form) override;
    void retranslate() override;
    QCoro::Task<> submit() override;
};

class UserAccountRegisterPage : public RegisterPageBase
{
    Q_OBJECT
public:
    explicit UserAccountRegisterPage(QWidget *parent = nullptr, ProviderContainer *container = nullptr)
        : RegisterPageBase(false, parent, container)
    {
    }
    QLineEdit *accountField() const { return m_account; }
    QLineEdit *repeatField() const { return m_repeat; }

protected:
    void makeFields(QWidget *form) override;
    void retranslate() override;
    QCoro::Task<> submit() override;

private:
    QLineEdit *m_account = nullptr;
    QLineEdit *m_repeat = nullptr;
    QToolButton *m_eye2 = nullptr;
};

class ForgetPasswordPage : public BaseStateWidget, public EmailCodeFields
{
    Q_OBJECT
public:
    explicit ForgetPasswordPage(QWidget *parent = nullptr, ProviderContainer *container = nullptr);
    QLineEdit *passwordField() const { return m_password; }
    QCoro::Task<std::optional<bool>> onCodeButton(ButtonTimerState state);

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;

private:
    GuardedTask<> reset();

    QLineEdit *m_password = nullptr;
    QPushButton *m_ok = nullptr;
};

class _ShowBottomHisotryAccountDialog : public BaseBottomDialog
{
    Q_OBJECT
public:
    using BaseBottomDialog::BaseBottomDialog;

protected:
    double setHeight(BuildContext &context, WidgetRef &ref) override;
    void buildChild(BuildContext &context, WidgetRef &ref) override;
};

// The chosen account, or none.
QCoro::Task<std::optional<QString>> showBottomHisotryAccountDialog(QWidget *context);

} // namespace qv
