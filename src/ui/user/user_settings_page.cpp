/*
 * Builds the settings menu and the download, network and about pages behind it, and provides the
 * row, address and folder helpers they use. Each buildWidget makes its widgets on the first build,
 * finds them again by object name later and writes the translated texts and stored values into
 * them. A handler therefore changes a setting or a member and asks for a rebuild instead of
 * editing labels. Work that has to finish though its page has closed runs as a plain task holding
 * a QPointer; logging out and the upload switch use GuardedTask.
 */
#include "ui/user/user_settings_page.h"

#include "databases/settings.h"
#include "framework/async.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/dialogs.h"
#include "framework/ui/pop_menu.h"
#include "i18n/localization.h"
#include "platform/desktop_services.h"
#include "router/navigation_ext.h"
#include "services/open_log_manager.h"
#include "tessik/nativee_global.h"
#include "theme/theme_settings.h"
#include "ui/header/default_appbar.h"
#include "ui/home/main_home_view_model.h"
#include "ui/user/user_view_model.h"
#include "utils/package_info_utils.h"
#include "utils/x_file_picker_util.h"
#include "widget/common_widgets.h"
#include "widget/form_widgets.h"
#include "widget/placeholder_widgets.h"
#include "widget/svg_widget.h"

#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace qv {

namespace {

QString productName()
{
    return Localization::i18n(QStringLiteral("Quorvane"));
}

QString aboutTitle()
{
    return Localization::fill(Localization::i18n(QStringLiteral("关于%s")), {productName()});
}

// A menu row: an icon, the label and, for rows that lead on, a grey chevron; a flat button so
// the keyboard and screen readers reach it by its label.
QPushButton *menuRow(QWidget *parent, const QString &name, QStyle::StandardPixmap icon, bool chevron)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(name);
    b->setFlat(true);
    b->setMinimumHeight(52);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 16px; }"));
    if (chevron) {
        // This layout holds only the arrow, pushed right by the stretch; icon and label are still
        // painted by the button itself.
        auto *h = new QHBoxLayout(b);
        h->setContentsMargins(0, 0, 16, 0);
        h->addStretch(1);
        auto *arrow = new SvgWidget(QStringLiteral("assets/svg/chevron_right.svg"), QSize(18, 18), std::nullopt, b);
        arrow->setColorRole(QPalette::PlaceholderText);
        h->addWidget(arrow);
    }
    return b;
}

// The page header, made again when the language changes (its title is translated when made).
void header(BuildContext &context, BaseStateWidget *page, const QString &title, bool back)
{
    auto &made = context.useMemo<QPointer<QWidget>>([] { return QPointer<QWidget>(); });
    auto &locale = context.useMemo<QString>([] { return QString(); });
    // The translated word stands for the language: while it is the same as at the last build, the
    // header is kept. So the title may depend on nothing but the language.
    const QString now = Localization::i18n(QStringLiteral("settings"));
    if (made && locale == now)
        return;
    // The cast is not checked, so a page has to create its QVBoxLayout before it calls this.
    auto *column = static_cast<QVBoxLayout *>(page->layout());
    QWidget *bar = defaultAppbar(page, title, {.isNeedBack = back});
    if (made) {
        delete column->replaceWidget(made, bar); // the layout hands back the old item
        made->deleteLater();
    } else {
        column->insertWidget(0, bar);
    }
    made = bar;
    locale = now;
}

} // namespace

// The holder must not have a layout yet: Qt refuses a second one.
void divide(QWidget *holder)
{
    auto *l = new QVBoxLayout(holder);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new CustomDivider(0.2, holder));
}

QLabel *greyLabel(QWidget *parent, const QString &name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    // Plain text, so that a shown folder path is not read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(smallerFont(l->font()));
    l->setForegroundRole(QPalette::PlaceholderText);
    return l;
}

// The nesting matters: the row's first item is the text column, and that column's first item is
// the title line, where NetworkConfigPage inserts its status by position. The labels are found
// again by the names title and subtitle. A null control leaves the row with texts only; any other
// becomes the row's child.
QWidget *settingRow(QWidget *parent, const QString &name, QWidget *control)
{
    auto *row = new QWidget(parent);
    row->setObjectName(name);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(16, 8, 16, 8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLine = new QHBoxLayout;
    auto *title = new QLabel(row);
    title->setObjectName(QStringLiteral("title"));
    title->setTextFormat(Qt::PlainText);
    titleLine->addWidget(title);
    titleLine->addStretch(1);
    texts->addLayout(titleLine);
    texts->addWidget(greyLabel(row, QStringLiteral("subtitle")));
    h->addLayout(texts, 1);
    if (control) {
        control->setParent(row);
        h->addWidget(control, 0, Qt::AlignVCenter);
    }
    return row;
}

// The search goes through all levels, so a holder around a settingRow works as well as the row
// itself. Both labels must exist; the results are used untested.
void setRowTexts(QWidget *row, const QString &title, const QString &subtitle)
{
    row->findChild<QLabel *>(QStringLiteral("title"))->setText(title);
    row->findChild<QLabel *>(QStringLiteral("subtitle"))->setText(subtitle);
}

// Opens only a valid http or https address with a host, and returns false without calling the
// opener for anything else. An empty text has neither scheme nor host, and mailto or file fails on
// the scheme.
bool openWebAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return Platform<UrlOpener>::get().openUrl(url);
}

// Gives the absolute path of an existing, writable folder, or nothing; a missing folder is not
// created. A relative path is resolved against the working directory: dl becomes /home/u/dl when
// that is /home/u.
std::optional<QString> writableDownloadFolder(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.isDir() || !info.isWritable())
        return std::nullopt;
    return info.absoluteFilePath();
}

// The setting changes only for a folder that passes writableDownloadFolder; otherwise it keeps its
// old value and the result is false. A null context only drops the toast. The parameters are taken
// by value because the caller's own may be gone when the coroutine goes on after a suspension.
QCoro::Task<bool> storeDownloadFolder(QPointer<QWidget> context, QString path)
{
    const std::optional<QString> folder = writableDownloadFolder(path);
    if (!folder) {
        if (context)
            AppUtils::toast(context.data(),
                            Localization::fill(Localization::i18n(QStringLiteral("无法写入文件夹:%s")), {path}));
        co_return false;
    }
    co_await Settings::defaultFileSavePath(*folder);
    co_return true;
}

// ---- menu -----------------------------------------------------------------------------------

UserSettingsPage::UserSettingsPage(QWidget *parent, ProviderContainer *container) : BaseStateWidget(parent, container)
{
    setAccessibleName(Localization::i18n(QStringLiteral("settings")));
}

void UserSettingsPage::buildWidget(BuildContext &context, WidgetRef &)
{
    auto *column = context.layout<QVBoxLayout>();
    column->setSpacing(0);
    header(context, this, QStringLiteral("settings"), false);
    QPointer<UserSettingsPage> self(this);
    struct Row {
        const char *name;
        QString label;
        QStyle::StandardPixmap icon;
        std::function<void()> action;
    };
    // Turns a page factory into a press handler. The factory runs at the press, not at the build,
    // so each press gets a new page and none is made for a row that is not pressed.
    auto push = [self](auto make) {
        return [self, make] {
            if (!self)
                return;
            // A plain task: a page gone before the push still deletes the screen made for it.
            spawn([](QPointer<UserSettingsPage> page, QWidget *screen) -> QCoro::Task<> {
                // The screen has no parent at this point, so nothing else would free it.
                if (!page) {
                    delete screen;
                    co_return;
                }
                QCoro::Task<std::any> shown = NavigationExt::to(page.data(), screen);
                co_await std::move(shown);
            }(self, make()));
        };
    };
    ProviderContainer *c = &container();
    // The table is made on each build for labels in the current language; icons and actions count
    // only on the first, when the buttons are made and connected.
    const Row rows[] = {
        {"themeRow", Localization::i18n(QStringLiteral("主题设置")), QStyle::SP_DesktopIcon,
         push([c] { return new ThemeSettings(nullptr, c); })},
        {"downloadRow", Localization::i18n(QStringLiteral("下载配置")), QStyle::SP_ArrowDown,
         push([c] { return new DownloadConfig(nullptr, c); })},
        {"networkRow", Localization::i18n(QStringLiteral("网络配置")), QStyle::SP_DriveNetIcon,
         push([c] { return new NetworkConfigPage(nullptr, c); })},
        {"cleanRow", Localization::i18n(QStringLiteral("cleanData")), QStyle::SP_TrashIcon,
         [self] {
             if (self)
                 spawn(self->clearCache());
         }},
        {"aboutRow", aboutTitle(), QStyle::SP_MessageBoxInformation, push([c] { return new AboutWe(nullptr, c); })},
        {"logoutRow", Localization::i18n(QStringLiteral("logut")), QStyle::SP_DialogCloseButton,
         [self] {
             if (self)
                 spawn(self->logout());
         }},
    };
    auto &made = context.useMemo<bool>([] { return false; });
    for (const Row &r : rows) {
        const QString name = QString::fromLatin1(r.name);
        if (!made) {
            // The header is already item 0, so the count is 1 for the first row, which gets no
            // line above it; for the second it is 2 and a divider comes first.
            if (column->count() > 1)
                column->addWidget(new CustomDivider(0.2, this));
            QPushButton *row = menuRow(this, name, r.icon, false);
            column->addWidget(row);
            connect(row, &QPushButton::clicked, this, r.action);
        }
        // Found by object name, whether just made or from an earlier build, so the names in the
        // table must be unique within the page.
        auto *row = findChild<QPushButton *>(name);
        row->setText(r.label);
        row->setAccessibleName(r.label);
    }
    made = true;
    auto &version = context.useState<QString>(QString());
    // The version comes asynchronously. After the await the page is tested before the slot is
    // touched, since the slot is part of the page's state and goes with it.
    context.useEffect([self, &version] {
        spawn([](QPointer<UserSettingsPage> page, StateSlot<QString> *slot) -> QCoro::Task<> {
            const PackageInfoData info = co_await PackageInfoUtils::getPackgeInfoEntity();
            if (page)
                slot->set(info.version);
        }(self, &version));
        return std::function<void()>();
    });
    auto *stretch = context.child<QWidget>(QStringLiteral("spacer"), column);
    stretch->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // A disabled button serves as a plain label here; it stays hidden until the version is known.
    auto *versionButton = context.child<QPushButton>(QStringLiteral("version"), column, [](QPushButton *b) {
        b->setFlat(true);
        b->setEnabled(false);
    });
    versionButton->setText(version.value());
    versionButton->setAccessibleName(version.value());
    versionButton->setVisible(!version.value().isEmpty());
}

QCoro::Task<> UserSettingsPage::clearCache()
{
    // A plain task: the chosen clearing runs even when the page closed meanwhile.
    QPointer<UserSettingsPage> self(this);
    QCoro::Task<std::optional<ClearCacheAction>> asking = showBottomClearCacheDialog(this);
    const std::optional<ClearCacheAction> choice = co_await std::move(asking);
    // An empty answer also differs from bxbp, so closing the sheet without a choice ends here.
    if (choice != ClearCacheAction::bxbp)
        co_return;
    NativeeGlobal::clearStreamCache(Settings::downloadEngineSession());
    if (self)
        AppUtils::toast(self.data(), QStringLiteral("successful"));
}

GuardedTask<> UserSettingsPage::logout()
{
    DialogOptions options;
    options.title = Localization::i18n(QStringLiteral("exit"));
    options.message = Localization::i18n(QStringLiteral("logut"));
    QCoro::Task<OkCancelResult> asking = showOkCancelAlertDialog(this, options);
    const OkCancelResult answer = co_await std::move(asking);
    // Besides the ok, the page must still be shown: it may have been left while the dialog was
    // open.
    if (answer != OkCancelResult::ok || !contextShown(QPointer<QWidget>(this)))
        co_return;
    const auto vm = container().read(userViewModelProvider);
    co_await vm->exitAccount(QPointer<QWidget>(this));
}

// ---- download settings ----------------------------------------------------------------------

DownloadConfig::DownloadConfig(QWidget *parent, ProviderContainer *container) : BaseStateWidget(parent, container)
{
    setAccessibleName(Localization::i18n(QStringLiteral("下载配置")));
}

void DownloadConfig::buildWidget(BuildContext &context, WidgetRef &)
{
    auto *column = context.layout<QVBoxLayout>();
    column->setSpacing(0);
    header(context, this, QStringLiteral("下载配置"), true);
    QPointer<DownloadConfig> self(this);

    // The lambda is the one-time set-up; what follows it runs on each build. The button has title
    // and subtitle labels under the names setRowTexts looks for, so it can be filled like a
    // settingRow while its whole area takes the press.
    auto *folder = context.child<QPushButton>(QStringLiteral("folderRow"), column, [&](QPushButton *b) {
        b->setFlat(true);
        b->setMinimumHeight(60);
        auto *v = new QVBoxLayout(b);
        v->setContentsMargins(16, 8, 16, 8);
        auto *title = new QLabel(b);
        title->setObjectName(QStringLiteral("title"));
        title->setTextFormat(Qt::PlainText);
        v->addWidget(title);
        v->addWidget(greyLabel(b, QStringLiteral("subtitle")));
        connect(b, &QPushButton::clicked, this, [self] {
            if (self)
                spawn(self->pickFolder());
        });
    });
    setRowTexts(folder, Localization::i18n(QStringLiteral("settingsFileDownloadSavePath")),
                Settings::defaultFileSavePath());
    folder->setAccessibleName(Localization::i18n(QStringLiteral("settingsFileDownloadSavePath")));
    context.child<QWidget>(QStringLiteral("folderDivider"), column, [](QWidget *w) { divide(w); });

    auto *count = context.child<QWidget>(QStringLiteral("simultaneousRow"), column, [&](QWidget *w) {
        auto *button = new QPushButton(w);
        button->setObjectName(QStringLiteral("simultaneous"));
        button->setFlat(true);
        connect(button, &QPushButton::clicked, this, [self] {
            if (self)
                spawn(self->chooseSimultaneous());
        });
        auto *row = settingRow(w, QStringLiteral("simultaneousInner"), button);
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(row);
    });
    setRowTexts(count, Localization::i18n(QStringLiteral("配置并发下载数")),
                Localization::i18n(QStringLiteral("配置最大同时下载数量")));
    auto *countButton = count->findChild<QPushButton *>(QStringLiteral("simultaneous"));
    countButton->setText(QString::number(Settings::simultaneousMaxDownload()));
    countButton->setAccessibleName(Localization::i18n(QStringLiteral("配置并发下载数")));
    context.child<QWidget>(QStringLiteral("simultaneousDivider"), column, [](QWidget *w) { divide(w); });

    auto *background = context.child<QWidget>(QStringLiteral("backgroundRow"), column, [&](QWidget *w) {
        auto *box = new SwitchBox(w);
        box->setObjectName(QStringLiteral("background"));
        // clicked is not emitted by the setChecked further down, while toggled would be whenever
        // the state changes. With toggled, merely showing the stored value could write it back.
        connect(box, &QCheckBox::clicked, this, [self](bool on) {
            if (!self)
                return;
            // Page and value are parameters of a captureless lambda, so they live in the coroutine
            // frame. The value is stored even if the page closes; only the rebuild needs the page.
            spawn([](QPointer<DownloadConfig> page, bool value) -> QCoro::Task<> {
                co_await Settings::allowBackgroundDownload(value);
                if (page)
                    page->markNeedsBuild();
            }(self, on));
        });
        auto *row = settingRow(w, QStringLiteral("backgroundInner"), box);
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(row);
    });
    setRowTexts(background, Localization::i18n(QStringLiteral("后台配置")),
                Localization::i18n(
                    QStringLiteral("允许后台下载播放,会造成耗电量增多(系统控制台和锁屏状态会显示播放控件状态)")));
    auto *box = background->findChild<SwitchBox *>(QStringLiteral("background"));
    box->setChecked(Settings::allowBackgroundDownload());
    box->setAccessibleName(Localization::i18n(QStringLiteral("后台配置")));
    context.child<QWidget>(QStringLiteral("spacer"), column)
        ->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
}

QCoro::Task<> DownloadConfig::pickFolder()
{
    // A plain task: the picked folder is stored even when the page closed meanwhile.
    QPointer<DownloadConfig> self(this);
    const QString picked = co_await XFilePickerUtil::seletePath();
    // Empty means that no folder was picked; the setting stays as it is.
    if (!picked.isEmpty()) {
        // The page may be gone by now; storeDownloadFolder then skips its toast but still stores a
        // usable folder.
        QCoro::Task<bool> storing = storeDownloadFolder(QPointer<QWidget>(self.data()), picked);
        co_await std::move(storing);
    }
    if (self)
        self->markNeedsBuild();
}

QCoro::Task<> DownloadConfig::chooseSimultaneous()
{
    // A plain task: the chosen number is stored even when the page closed meanwhile.
    QPointer<DownloadConfig> self(this);
    // The entries run from 1 to 10 in order, so that an entry's index plus one is its number.
    QStringList texts;
    for (int i = 1; i <= 10; ++i)
        texts << QString::number(i);
    auto *anchor = findChild<QPushButton *>(QStringLiteral("simultaneous"));
    QCoro::Task<std::optional<int>> asking = showIntPopmenu(anchor, this, texts);
    const std::optional<int> chosen = co_await std::move(asking);
    if (!chosen)
        co_return;
    // The menu answers with an index: the entry 3 is at index 2, and 2 + 1 stores 3.
    co_await Settings::simultaneousMaxDownload(*chosen + 1);
    if (self)
        self->markNeedsBuild();
}

// ---- network settings -----------------------------------------------------------------------

NetworkConfigPage::NetworkConfigPage(QWidget *parent, ProviderContainer *container) : BaseStateWidget(parent, container)
{
    setAccessibleName(Localization::i18n(QStringLiteral("网络配置")));
}

std::optional<NetworkConfigPage::SyncOutcome> NetworkConfigPage::shownStatus() const
{
    // m_outcome holds a value even when no status is on view, so the flag decides; after a
    // switch-off the answer is empty.
    return m_statusShown ? std::optional<SyncOutcome>(m_outcome) : std::nullopt;
}

void NetworkConfigPage::buildWidget(BuildContext &context, WidgetRef &)
{
    auto *column = context.layout<QVBoxLayout>();
    column->setSpacing(0);
    header(context, this, QStringLiteral("网络配置"), true);
    QPointer<NetworkConfigPage> self(this);
    auto *upload = context.child<QWidget>(QStringLiteral("uploadRow"), column, [&](QWidget *w) {
        auto *box = new SwitchBox(w);
        box->setObjectName(QStringLiteral("upload"));
        connect(box, &QCheckBox::clicked, this, [self](bool on) {
            if (self)
                spawn(self->setUpload(on));
        });
        auto *row = settingRow(w, QStringLiteral("uploadInner"), box);
        auto *status = new QWidget(row);
        status->setObjectName(QStringLiteral("status"));
        auto *sh = new QHBoxLayout(status);
        sh->setContentsMargins(8, 0, 0, 0);
        auto *spinner = new CircularProgress(status);
        spinner->setObjectName(QStringLiteral("spinner"));
        spinner->setFixedSize(16, 16);
        sh->addWidget(spinner);
        auto *cloud = new SvgWidget(QStringLiteral("assets/svg/cloud_upload.svg"), QSize(18, 18), std::nullopt, status);
        cloud->setObjectName(QStringLiteral("cloud"));
        cloud->setColorRole(QPalette::Highlight);
        sh->addWidget(cloud);
        auto *text = new QLabel(status);
        text->setObjectName(QStringLiteral("statusText"));
        text->setTextFormat(Qt::PlainText);
        sh->addWidget(text);
        // After the title, on its line.
        auto *title = row->findChild<QLabel *>(QStringLiteral("title"));
        // Follows settingRow's nesting: item 0 of the row is the text column, item 0 of that the
        // title line. The title is at index 0 there, so the status goes in at 1, ahead of the
        // stretch.
        auto *line = qobject_cast<QHBoxLayout *>(row->layout()->itemAt(0)->layout()->itemAt(0)->layout());
        if (line)
            line->insertWidget(line->indexOf(title) + 1, status);
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(row);
    });
    setRowTexts(upload, Localization::i18n(QStringLiteral("播放记录上传云端")),
                Localization::i18n(QStringLiteral("多端同步")));
    auto *box = upload->findChild<SwitchBox *>(QStringLiteral("upload"));
    box->setChecked(Settings::allowUploadOpenLog());
    box->setAccessibleName(Localization::i18n(QStringLiteral("播放记录上传云端")));
    auto *status = upload->findChild<QWidget *>(QStringLiteral("status"));
    status->setVisible(m_statusShown);
    status->findChild<QWidget *>(QStringLiteral("spinner"))->setVisible(m_outcome == SyncOutcome::running);
    // Indexed by the enumerator's number, so SyncOutcome has to keep the order running, done,
    // failed, and a new value needs a text here.
    static const QString texts[] = {QStringLiteral("云端同步"), QStringLiteral("已完成"), QStringLiteral("同步失败")};
    status->findChild<QLabel *>(QStringLiteral("statusText"))->setText(Localization::i18n(texts[int(m_outcome)]));
    context.child<QWidget>(QStringLiteral("spacer"), column)
        ->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
}

// The choice is stored first and the sync follows, with a rebuild on either side of it so the
// status goes from running to done or failed. Switching off hides the status and starts no sync.
// If an earlier sync is still running then, its end changes m_outcome but not m_statusShown, so
// the status stays hidden.
GuardedTask<> NetworkConfigPage::setUpload(bool on)
{
    auto manager = container().read(openLogManagerProvider);
    co_await Settings::allowUploadOpenLog(on);
    m_outcome = SyncOutcome::running;
    m_statusShown = on;
    markNeedsBuild();
    if (!on)
        co_return;
    SyncOutcome outcome = SyncOutcome::done;
    // A failed sync is logged and shown in the status; the setting stays on.
    try {
        co_await manager->syncCloudFileOpenLog();
    } catch (const std::exception &e) {
        qDebug().noquote() << "play history sync:" << e.what();
        outcome = SyncOutcome::failed;
    }
    m_outcome = outcome;
    markNeedsBuild();
}

// ---- about ----------------------------------------------------------------------------------

AboutWe::AboutWe(QWidget *parent, ProviderContainer *container) : BaseStateWidget(parent, container)
{
    setAccessibleName(aboutTitle());
}

void AboutWe::buildWidget(BuildContext &context, WidgetRef &ref)
{
    // Without the configuration (its request failed at start-up) the rows are shown and do
    // nothing: the addresses come only from there.
    ref.watch(homeDataProvider);
    auto *column = context.layout<QVBoxLayout>();
    column->setSpacing(0);
    header(context, this, aboutTitle(), true);
    // The set-up relies on the logo being in the column already: setAlignment looks it up there,
    // and the spacing is appended right below it.
    context.child<AppLogo>(QStringLiteral("logo"), column, [&](AppLogo *logo) {
        column->setAlignment(logo, Qt::AlignHCenter);
        column->addSpacing(20);
    });
    auto &made = context.useMemo<bool>([] { return false; });
    // Object name and translation key of each row. The key is Chinese and therefore read as UTF-8
    // further down; Latin-1 would garble it, though it is enough for the ASCII names.
    const char *const rows[][2] = {{"userAgreement", "用户协议"}, {"privacyAgreement", "隐私协议"}};
    for (const auto &r : rows) {
        const QString name = QString::fromLatin1(r[0]);
        if (!made) {
            QPushButton *row = menuRow(this, name, QStyle::SP_FileIcon, true);
            column->addWidget(row);
            column->addWidget(new CustomDivider(0.2, this));
            // The address is read at the press: the configuration may come after the build.
            connect(row, &QPushButton::clicked, this, [this, name] {
                const std::optional<HomeData> now = container().read(homeDataProvider);
                if (!now)
                    return;
                // A two-way choice: a name other than userAgreement opens the privacy address, so
                // a third row needs a case of its own. An empty or unusable address is refused in
                // openWebAddress and opens nothing.
                openWebAddress(name == QLatin1String("userAgreement") ? now->config.userAgreement
                                                                      : now->config.privacyAgreement);
            });
        }
        auto *row = findChild<QPushButton *>(name);
        row->setText(Localization::i18n(QString::fromUtf8(r[1])));
        row->setAccessibleName(row->text());
    }
    made = true;
    context.child<QWidget>(QStringLiteral("spacer"), column)
        ->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
}

} // namespace qv
