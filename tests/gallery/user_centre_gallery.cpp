// The user centre, light and dark, saved as pictures: the user page (member and not, with the
// activity and the badge), the settings pages, the message list and its sheet, a message with its buttons and
// the feedback page with its reply sheet, the family disk page as a member with its rename and member sheets.
// The holders are filled by hand; no service answers.
//   xvfb-run -a -s '-screen 0 1280x800x24' build/ci/bin/qv_user_centre_gallery /tmp/centre-gallery
#include "databases/app_database.h"
#include "databases/settings.h"
#include "framework/async.h"
#include "framework/state.h"
#include "framework/ui/modal_route.h"
#include "i18n/my_i18n.h"
#include "platform/secure_store.h"
#include "router/navigation_ext.h"
#include "router/navigator.h"
#include "services/user_provider.h"
#include "theme/flex_theme.h"
#include "theme/theme_apply.h"
#include "theme/theme_controller.h"
#include "ui/user/family_disk/my_family_disk_page.h"
#include "ui/user/feedback/user_feedback_page.h"
#include "ui/user/messages/my_message_page.h"
#include "ui/user/user_center_holders.h"
#include "ui/user/user_page.h"
#include "ui/user/user_settings_page.h"
#include "widget/form_widgets.h"
#include "zo_database/database_manager.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace qv;

namespace {

// Waits before grabbing, with events still handled, so that rebuilds and animations started by the
// caller can finish. grab() renders the widget itself rather than the screen. The name must carry
// its extension, since Qt picks the image format from it.
void save(QWidget *w, const QString &dir, const QString &name)
{
    QTest::qWait(500);
    w->grab().save(dir + QLatin1Char('/') + name);
}

// Fields not given here keep the defaults of Message. The texts are read as UTF-8 because they
// hold Chinese.
Message message(qint64 id, const char *title, const char *text, int type, int task, int result, bool read)
{
    Message m;
    m.messageId = id;
    m.title = QString::fromUtf8(title);
    m.msg = QString::fromUtf8(text);
    m.messageType = type;
    m.taskType = task;
    m.messageResult = result;
    m.isRead = read;
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("centre-gallery");
    // Missing parent folders are made too, and a folder already there is fine. Saving a picture
    // would not create it.
    QDir().mkpath(dir);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    // A size in pixels keeps the text the same height whatever the screen's DPI.
    font.setPixelSize(14);
    QApplication::setFont(font);
    // waitFor runs an event loop until the task ends, so it needs the QApplication above. The
    // locale is chosen before any page is built.
    QCoro::waitFor(MyI18n::loadTranslations());
    MyI18n::translations().setLocale(QStringLiteral("zh"));
    // Removed with its contents when main returns, so preferences and database start empty on each
    // run.
    QTemporaryDir home;
    QCoro::waitFor(
        Settings::initAppData(home.path() + QStringLiteral("/prefs.json"), std::make_shared<MemorySecureStore>()));
    QCoro::waitFor(Settings::defaultFileSavePath(QDir::homePath() + QStringLiteral("/Downloads")));
    // The folder is set before the database is initialised, so that the user's own data is not
    // touched.
    DatabaseManager::instance().setFolder(home.path());
    AppDatabase::initSqlDatabase();

    // Declared before the window, so it is destroyed after it: the pages hold pointers to this
    // container.
    ProviderContainer container;
    ProviderScope scope(container);
    ThemeController theme(nullptr);

    User user;
    user.nickname = QStringLiteral("Ann Example");
    user.isVip = 1;
    user.vipTime = 1'800'000'000'000;
    // The LL matters: 37 * 1024^3 is 39,728,447,488, too large for a 32-bit int.
    user.hasCloudFileSize = 37LL * 1024 * 1024 * 1024;
    VipConfig vip;
    vip.userMaxHaveSize = 100LL * 1024 * 1024 * 1024;
    vip.userMinHaveSize = 10LL * 1024 * 1024 * 1024;
    AppUserConfig config;
    config.marqueeText = QStringLiteral("m");
    Activity activity;
    activity.title = QStringLiteral("新年活动");
    activity.message = QStringLiteral("# 新年活动");
    container.notifier(userProvider).setState(user);
    container.notifier(vipConfigProvider).setState(vip);
    container.notifier(appUserConfigProvider).setState(config);
    container.notifier(newActivityProvider).setState(activity);
    // The order counts: messages[0], the unread invitation, is opened as the details page below,
    // and messages[1] gets the sheet.
    const QList<Message> messages{
        message(1, "家庭盘邀请", "Bob 邀请你加入家庭盘「家」", 1, 1, 0, false),
        message(2, "欢迎", "欢迎使用云盘。", 0, 0, 0, false),
        message(3, "系统通知", "<b>维护</b> 将在周日进行。", 0, 0, 0, true),
    };
    container.notifier(myMessageProvider).setState(messages);
    Feedback f1;
    f1.feedbackId = 1;
    f1.messages = QStringLiteral("上传大文件时速度很慢");
    f1.createTime = QDateTime::currentMSecsSinceEpoch();
    Feedback f2 = f1;
    f2.feedbackId = 2;
    f2.messages = QStringLiteral("希望支持更多字幕格式");
    // Three days are 259,200,000 ms, so f2 is older than f1 by that much.
    f2.createTime -= 3LL * 86400 * 1000;
    // The copy keeps feedbackId 1 and the time of f1; only what differs in a reply is set.
    Feedback r1 = f1;
    r1.level = 1;
    r1.title = QStringLiteral("管理员");
    r1.messages = QStringLiteral("感谢您的反馈，我们会尽快处理。");
    r1.isread = false;

    QWidget window;
    window.resize(900, 700);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *nav = new Navigator({}, &window);
    layout->addWidget(nav);
    // An empty page at the bottom of the stack. Depth 1 therefore means that no gallery page is
    // open, which is where back() stops.
    auto *base = new QWidget;
    nav->setPages({base});
    window.show();

    // Pushes page above the current top and returns once the transition has had time to run,
    // without waiting for the page to close. The coroutine lambda captures nothing: its pointers
    // are parameters, copied into the coroutine frame, so they outlive the temporary lambda.
    auto show = [&](QWidget *page) {
        spawn([](QWidget *from, QWidget *to) -> QCoro::Task<> {
            QCoro::Task<std::any> shown = NavigationExt::to(from, to);
            co_await std::move(shown);
        }(nav->top(), page));
        QTest::qWait(600);
    };
    // Returns to the base page. Sheets and dialogs go first, then the pages, each pop given time
    // to finish. The limit of 5 ends the loop if a page does not let itself be popped.
    auto back = [&] {
        while (ModalRoute *r = ModalRoute::top(&window))
            r->dismiss();
        for (int i = 0; i < 5 && nav->depth() > 1; ++i) {
            nav->pop();
            QTest::qWait(400);
        }
    };

    for (const bool dark : {false, true}) {
        ThemeApply::apply(dark ? flexThemeDark(theme) : flexThemeLight(theme));
        const QString tag = dark ? QStringLiteral("dark") : QStringLiteral("light");
        user.isVip = 1;
        container.notifier(userProvider).setState(user);
        show(new UserPage(nullptr, &container));
        save(&window, dir, QStringLiteral("user_member_") + tag + QStringLiteral(".png"));
        User plain = user;
        plain.isVip = 0;
        plain.nickname.clear();
        // Changes the user under the open page, which has to follow the provider. This user
        // without a name stays set until the family disk part puts the member back.
        container.notifier(userProvider).setState(plain);
        save(&window, dir, QStringLiteral("user_not_member_") + tag + QStringLiteral(".png"));
        back();

        show(new UserSettingsPage(nullptr, &container));
        save(&window, dir, QStringLiteral("settings_") + tag + QStringLiteral(".png"));
        // Pushed on top of the settings page, so the next back() pops two pages.
        show(new DownloadConfig(nullptr, &container));
        save(&window, dir, QStringLiteral("settings_download_") + tag + QStringLiteral(".png"));
        back();
        show(new NetworkConfigPage(nullptr, &container));
        save(&window, dir, QStringLiteral("settings_network_") + tag + QStringLiteral(".png"));
        // Switched on: the sync status with its cloud mark (no service: it ends failed).
        if (auto *upload = nav->top()->findChild<SwitchBox *>(QStringLiteral("upload")); upload && !upload->isChecked())
            upload->click();
        // The isChecked() test matters on the dark pass: if the switch is still on from the light
        // one, a click would turn it off.
        save(&window, dir, QStringLiteral("settings_network_sync_") + tag + QStringLiteral(".png"));
        back();
        show(new AboutWe(nullptr, &container));
        save(&window, dir, QStringLiteral("settings_about_") + tag + QStringLiteral(".png"));
        back();

        container.notifier(myMessageProvider).setState(messages);
        show(new MyMessagePage(nullptr, &container));
        // Set again because opening the page may have changed the list while show() waited.
        container.notifier(myMessageProvider).setState(messages);
        save(&window, dir, QStringLiteral("messages_") + tag + QStringLiteral(".png"));
        spawn(showBottomMessageOpertaionDialog(nav->top(), messages[1]));
        QTest::qWait(600);
        save(&window, dir, QStringLiteral("message_sheet_") + tag + QStringLiteral(".png"));
        // Closes only the sheet; the message list stays open beneath the details page shown next.
        while (ModalRoute *r = ModalRoute::top(&window))
            r->dismiss();
        QTest::qWait(400);
        show(new MessageDetailsPage(messages[0], nullptr, &container));
        save(&window, dir, QStringLiteral("message_invite_") + tag + QStringLiteral(".png"));
        back();

        show(new UserFeedbackPage(nullptr, &container));
        // Filled after the page is open, so nothing it does on opening can replace these rows.
        container.notifier(userFeedbackDataProvider).setState(QList<Feedback>{f1, f2});
        container.notifier(feedbackReplyDataProvider).setState(QList<Feedback>{r1});
        save(&window, dir, QStringLiteral("feedback_") + tag + QStringLiteral(".png"));
        // No wait of its own: the half second in save() lets the dialog open.
        spawn(createUserFeedback(nav->top(), &container));
        save(&window, dir, QStringLiteral("feedback_dialog_") + tag + QStringLiteral(".png"));
        back();

        // The family disk as a member (the smile on the user's row, the leave button), then its sheets.
        FamilyDiskMember admin;
        admin.memberId = 1;
        admin.memberName = QStringLiteral("Bob");
        admin.role = 2;
        FamilyDiskMember self = admin;
        self.memberId = 2;
        self.memberName = user.nickname;
        self.role = 1;
        FamilyDiskData disk;
        disk.name = QStringLiteral("家");
        disk.members = {admin, self};
        // Brings back the membership and the nickname, which the second member below shares.
        container.notifier(userProvider).setState(user);
        container.notifier(myFamilyDiskProvider).setState(disk);
        show(new MyFamilyDiskPage);
        container.notifier(myFamilyDiskProvider).setState(disk);
        save(&window, dir, QStringLiteral("family_member_") + tag + QStringLiteral(".png"));
        // The wrapper drops the optional name the dialog returns. The disk is taken by value, so
        // it lives in the coroutine frame while the sheet is open.
        spawn([](QWidget *on, FamilyDiskData d) -> QCoro::Task<> {
            QCoro::Task<std::optional<QString>> shown = showBottomFamilyDiskRenameDialog(on, d);
            co_await std::move(shown);
        }(nav->top(), disk));
        save(&window, dir, QStringLiteral("family_rename_sheet_") + tag + QStringLiteral(".png"));
        while (ModalRoute *r = ModalRoute::top(&window))
            r->dismiss();
        // Opened for the other member, not for the user's own row. The rename sheet is dismissed
        // first, or both would be in the picture.
        spawn(showBottomFamilyDiskMemberOperationDialog(nav->top(), admin));
        save(&window, dir, QStringLiteral("family_member_sheet_") + tag + QStringLiteral(".png"));
        back();
    }
    return 0;
}
