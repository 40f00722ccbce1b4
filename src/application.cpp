#include "application.h"

#include "app_wiring.h"
#include "databases/settings.h"
#include "download/connectivity_provider.h"
#include "framework/async.h"
#include "framework/ui/loading_overlay_widget.h"
#include "framework/ui/overlay_layer.h"
#include "framework/ui/pull_to_refresh.h"
#include "i18n/localization.h"
#include "i18n/my_i18n.h"
#include "platform/desktop_appearance.h"
#include "router/app_router.h"
#include "tessik/nativee_global.h"
#include "theme/theme_apply.h"
#include "theme/theme_controller.h"
#include "theme/theme_cross_fade.h"
#include "utils/device_info_utils.h"
#include "utils/link_limits.h"
#include "utils/player_manager.h"
#include "widget/system_tray.h"

#include <QApplication>
#include <QDebug>
#include <QFont>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace qv {

namespace {
// The toolkit's own texts (standard buttons, the context menus of text fields) follow the
// application's language: zh_CN or en_US.
void followToolkitLanguage()
{
    static QTranslator *translator = nullptr;
    if (translator)
        qApp->removeTranslator(translator);
    else
        translator = new QTranslator(qApp);
    const bool english = MyI18n::translations().locale() == QStringLiteral("en");
    const QLocale locale(english ? QLocale::English : QLocale::Chinese,
                         english ? QLocale::UnitedStates : QLocale::China);
    QLocale::setDefault(locale);
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        qApp->installTranslator(translator);
}
// The program's icon: the one the host gave the windows (the same picture), else read once per
// process. Every build of the content makes the tray again; decoding the picture each time would
// cost a few milliseconds of the first frame.
QIcon appIcon()
{
    if (const QIcon window = QApplication::windowIcon(); !window.isNull())
        return window;
    static const QIcon read = [] {
        // Read as PNG without asking the image plug-ins (which would load them all).
        QImageReader iconReader(QStringLiteral(":/assets/icons/app_icon.png"), "png");
        iconReader.setAutoDetectImageFormat(false);
        return QIcon(QPixmap::fromImage(iconReader.read()));
    }();
    return read;
}
} // namespace

Application::Application(QWidget *parent, ProviderContainer *container) : BaseStateWidget(parent, container)
{
    setObjectName(QStringLiteral("Application"));
    wireApplication();
    applyTextScale();
    // The language the user chose, Chinese until one is stored. The catalogues load here and at
    // a switch to a language not loaded yet, never from a build: a load that changes the table
    // rebuilds the root, and a build that loaded again would never settle.
    const auto stored = Settings::isInitialized() ? Settings::i18nString() : std::nullopt;
    MyI18n::translations().setLocale(stored && !stored->isEmpty() ? *stored : QStringLiteral("zh"));
    followToolkitLanguage();
    connect(&MyI18n::translations(), &Translations::localeChanged, this, [](const QString &locale) {
        followToolkitLanguage();
        spawn(loadCatalogues(locale));
    });
    spawn(loadCatalogues(MyI18n::translations().locale()));
}

Application::~Application()
{
    if (m_routerView)
        delete m_routerView;
}

void Application::applyTextScale()
{
    // The theme's text sizes follow the same scale when it is applied.
    ThemeApply::setTextScale(kTextScale);
    // The font last scaled here: a root made again, or built again, must not shrink it further.
    static std::optional<QFont> scaled;
    QFont font = QApplication::font();
    if (scaled && font == *scaled)
        return;
    if (ThemeApply::appliedFont() && font == *ThemeApply::appliedFont())
        return; // the theme's sizes are already scaled
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * kTextScale);
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, qRound(font.pixelSize() * kTextScale)));
    QApplication::setFont(font);
    scaled = QApplication::font();
}

const Provider<std::function<void(std::function<void(int, int)>, qint64)>> streamStatusRegistrationSeam{
    QStringLiteral("streamStatusRegistrationSeam"), [](Ref &) {
        return std::function<void(std::function<void(int, int)>, qint64)>(
            [](std::function<void(int, int)> handler, qint64 session) {
                NativeeGlobal::zeltSessionSetStreamStatusCallback(std::move(handler), session);
            });
    }};

void Application::onStreamStatus(ProviderContainer &container, int status, int value)
{
    container.notifier(playerRequestStateProvider).setState(PlayerReqestState{status, value});
}

void Application::buildWidget(BuildContext &context, WidgetRef &ref)
{
    context.useEffect([this] {
        firstBuildEffect();
        return std::function<void()>();
    });
    if (!m_router) {
        m_router = ref.read(rootRouter);
        connect(m_router.get(), &GoRouter::locationChanged, this,
                [](const QString &location) { qDebug().noquote() << "route:" << textForLog(location); });
        m_routerView = m_router->view();
        context.layout<QVBoxLayout>()->addWidget(m_routerView);
        qApp->installEventFilter(new BackRequestFilter(window(), m_router));
    }
    ref.read(themeControllerProvider);
    buildContent();
}

QCoro::Task<> Application::loadCatalogues(QString locale)
{
    // A load that changes the table rebuilds every shown screen, the root among them; a failed
    // one changes nothing and texts keep showing their identifiers.
    try {
        co_await MyI18n::loadTranslationsFor(locale);
    } catch (const std::exception &e) {
        qDebug().noquote() << "catalogues:" << e.what();
    }
}

void Application::buildContent()
{
    initSystemTray();
    if (!m_themeListening) {
        m_themeListening = true;
        m_themeSubscription =
            container().listen(themeControllerProvider, [this](const auto *, const auto &) { applyTheme(); });
        // "system" follows the desktop's light or dark setting as it changes.
        connect(&Platform<DesktopAppearance>::get(), &DesktopAppearance::colorSchemeChanged, this,
                [this] { applyTheme(); });
    }
    applyTheme();
    if (QWidget *w = window())
        w->setWindowTitle(Localization::i18n(QStringLiteral("Quorvane")));
    ++m_contentBuilds;
    Q_EMIT contentBuilt();
}

void Application::applyTheme()
{
    auto controller = container().read(themeControllerProvider);
    if (!controller)
        return;
    const bool dark = ThemeApply::isDark(controller->themeMode());
    const ThemeData theme = controller->useSchemeTheming()
        ? (dark ? flexThemeDark(*controller) : flexThemeLight(*controller))
        : (dark ? themeDataDark(*controller) : themeDataLight(*controller));
    // A change the user sees fades in from the frame before it; the first theme and an apply that
    // keeps the colours do not.
    QWidget *w = window();
    if (m_themeApplied && w && w->isVisible()
        && ThemeApply::paletteOf(theme) != ThemeApply::paletteOf(ThemeApply::current()))
        ThemeCrossFade::begin(w);
    m_themeApplied = true;
    ThemeApply::apply(theme);
}

void Application::initSystemTray()
{
    auto tray = std::make_unique<SystemTray>(window());
    tray->init(Localization::i18n(QStringLiteral("Quorvane")), appIcon());
    m_tray = std::move(tray); // the old tray and its icon go
}

void Application::firstBuildEffect()
{
    spawn(DeviceInfoUtils::initDeviceInfo());
    container().read(connectivityProvider);

    IndicatorSettings header;
    header.triggerOffset = 70;
    header.processedDuration = std::chrono::milliseconds(1000);
    IndicatorSettings footer = header;
    footer.processedDuration = std::chrono::milliseconds(0);
    RefreshDefaults::header() = header;
    RefreshDefaults::footer() = footer;
    RefreshDefaults::texts() = ClassicTexts{};

    // The engine's registration keeps the callback past the application: it checks for it.
    QPointer<Application> self(this);
    ProviderContainer *c = &container();
    c->read(streamStatusRegistrationSeam)(
        [self, c](int status, int value) {
            if (self)
                onStreamStatus(*c, status, value);
        },
        Settings::isInitialized() ? Settings::downloadEngineSession() : 0);
}

} // namespace qv
