// The profile tab ("/user"): the account with its storage use, the messages button with the
// unread count, the settings button, the current activity and the user-area menu. Built anew at
// every showing of the tab; while shown it fetches the messages every 600 s, and each showing
// asks, 30 s later, for the store review, the quotas and the messages.
#pragma once

#include "data/user.h"
#include "framework/clock.h"
#include "framework/guarded_task.h"
#include "framework/state.h"
#include "framework/ui/base_state_widget.h"

#include <QCoro/QCoroTask>

#include <QAbstractButton>
#include <QIcon>

#include <memory>
#include <vector>

namespace qv {

class UserViewModel;

// A menu row painted in one go (icon, label, grey chevron): the page is built anew at every
// showing of the tab, so its rows stay cheap. The label is drawn as text, never as a mnemonic.
class UserMenuRow : public QAbstractButton
{
    Q_OBJECT
public:
    explicit UserMenuRow(QWidget *parent) : UserMenuRow(QIcon(), parent) { }
    UserMenuRow(QIcon icon, QWidget *parent);
    QSize sizeHint() const override { return {300, 50}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

class UserPage : public BaseStateWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kMessagePeriod{600};

    explicit UserPage(QWidget *parent = nullptr, ProviderContainer *container = nullptr);

    // The used fraction of quota; 0 when the quotient is not a finite number, above 1 when over.
    static double userFileSizeProgress(const User &user, qint64 quota);
    // The help row's address: the configuration's, else the fixed page on the web host.
    static QString helpAddress(const QString &faqUrl);

    QCoro::Task<> openTrash();
    GuardedTask<> report();
    void openHelp();
    void openDiscussion();

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;

private:
    QWidget *_buildUserHeader(BuildContext &context, WidgetRef &ref, const User &user, bool isVip);
};

// The activity offered to the user, rebuilt on its own when the configuration or the held
// activity changes. Without an activity it asks for one at each build; writing none over none
// rebuilds nothing, so a failed request is asked again only at the next real rebuild.
class UserActivityTile : public BaseStateWidget
{
    Q_OBJECT
public:
    explicit UserActivityTile(QWidget *parent = nullptr);

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;
};

// The user tab's 30-second delayed work: it lives with the application and holds only the
// container and the account view model, so a page gone by then is never touched.
class UserTabDelay
{
public:
    static constexpr std::chrono::seconds kDelay{30};
    explicit UserTabDelay(ProviderContainer &container) : m_container(&container) { }
    void start();
    int pending() const;

private:
    ProviderContainer *m_container;
    std::vector<std::unique_ptr<TimerHandle>> m_timers;
};

inline const Provider<std::shared_ptr<UserTabDelay>> userTabDelayProvider{
    QStringLiteral("userTabDelayProvider"), [](Ref &ref) { return std::make_shared<UserTabDelay>(ref.container()); }};

} // namespace qv
