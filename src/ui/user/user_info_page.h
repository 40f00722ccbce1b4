// The signed-in account's page ("/myInfo"): nickname and avatar, identifier, e-mail address,
// phone, account name, and the way to a new nickname, an e-mail binding, a new password and the
// deletion of the account. Every text that comes from the service is shown as plain text.
#pragma once

#include "data/user.h"
#include "framework/guarded_task.h"
#include "framework/ui/base_state_widget.h"
#include "framework/ui/bottom_sheet.h"
#include "widget/form_widgets.h"

#include <QAbstractButton>
#include <QPointer>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace qv {

class SvgWidget;

// The round avatar: the picture at address cropped to fill, or the profile icon in the theme's
// primary colour when there is none or it cannot be loaded.
class UserAvatar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSize = 50;
    static constexpr int kIcon = 45;

    explicit UserAvatar(QWidget *parent = nullptr);
    void setAddress(const QString &address);
    bool showsImage() const { return !m_image.isNull(); }

Q_SIGNALS:
    void settled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    GuardedTask<> load(QString address);
    void showIcon();

    QString m_address;
    QImage m_image;
    SvgWidget *m_icon;
};

// One row of the page: a label, a value and an optional widget at the right end. A row that
// leads somewhere is a button; the others ignore presses.
class UserInfoRow : public QAbstractButton
{
    Q_OBJECT
public:
    UserInfoRow(const QString &objectName, bool tappable, QWidget *trailing = nullptr, QWidget *parent = nullptr);
    void setTexts(const QString &label, const QString &value);
    QString label() const;
    QString value() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_label;
    QLabel *m_value;
};

class UserInfoPage : public BaseStateWidget
{
    Q_OBJECT
public:
    explicit UserInfoPage(QWidget *parent = nullptr, ProviderContainer *container = nullptr);

    // The deletion: asks for the e-mail address or account name, then deletes when it matches.
    GuardedTask<> deleteAccount();
    // Whether the typed confirmation deletes user's account.
    static bool confirmationAccepted(const User &user, const QString &typed);

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;
    void changeEvent(QEvent *event) override;

private:
    std::optional<User> m_user;
    QString m_headerKey;
};

class _ShowBottomChangeUserNicknameDialog : public BaseBottomDialog
{
    Q_OBJECT
public:
    explicit _ShowBottomChangeUserNicknameDialog(User user, QWidget *parent = nullptr);
    GuardedTask<> done();

protected:
    double setHeight(BuildContext &context, WidgetRef &ref) override;
    void buildChild(BuildContext &context, WidgetRef &ref) override;

private:
    User m_user;
};

class _ShowBottomBindingEmailDialog : public BaseBottomDialog
{
    Q_OBJECT
public:
    using BaseBottomDialog::BaseBottomDialog;
    QCoro::Task<std::optional<bool>> onCodeButton(ButtonTimerState state);
    GuardedTask<> bind();

protected:
    double setHeight(BuildContext &context, WidgetRef &ref) override;
    void buildChild(BuildContext &context, WidgetRef &ref) override;
};

class _ShowBottomUserEditPasswordDialog : public BaseBottomDialog
{
    Q_OBJECT
public:
    // page: the screen that signs out after a change.
    explicit _ShowBottomUserEditPasswordDialog(QPointer<QWidget> page, QWidget *parent = nullptr);
    GuardedTask<> done();

protected:
    double setHeight(BuildContext &context, WidgetRef &ref) override;
    void buildChild(BuildContext &context, WidgetRef &ref) override;

private:
    QPointer<QWidget> m_page;
};

QCoro::Task<> showBottomChangeUserNicknameDialog(QWidget *context, User user);
QCoro::Task<> showBottomBindingEmailDialog(QWidget *context);
QCoro::Task<> showBottomEditPasswordDialog(QWidget *context);

} // namespace qv
