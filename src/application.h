// The root screen: the router's navigator in the window, the theme, the translations, the
// loading overlay host and the tray. Its first build finishes the start-up work that needs a
// running screen (device description, network policy, list texts, the engine's stream status).
#pragma once

#include "framework/ui/base_state_widget.h"

#include <QPointer>

#include <memory>

namespace qv {

class GoRouter;
class SystemTray;

// Registers the root's stream-status handler with the engine's session (tests record it).
extern const Provider<std::function<void(std::function<void(int, int)> handler, qint64 session)>>
    streamStatusRegistrationSeam;

class Application : public BaseStateWidget
{
    Q_OBJECT
public:
    explicit Application(QWidget *parent = nullptr, ProviderContainer *container = nullptr);
    ~Application() override;

    // Sets the tray up again (a new tray object replacing the old one and its icon).
    void initSystemTray();
    SystemTray *tray() const { return m_tray.get(); }
    // How many times the content was built (first build, then at each language or catalogue change).
    int contentBuilds() const { return m_contentBuilds; }

    // The window's texts are drawn at this share of the desktop's size.
    static constexpr qreal kTextScale = 0.8;
    // Scales the application font by kTextScale, once: called again while the font is still the
    // scaled one, it changes nothing.
    static void applyTextScale();

    // The engine's stream-status handler: publishes the pair as the player request state.
    static void onStreamStatus(ProviderContainer &container, int status, int value);

Q_SIGNALS:
    void contentBuilt();

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;

private:
    void firstBuildEffect();
    void buildContent();
    void applyTheme();
    static QCoro::Task<> loadCatalogues(QString locale);

    std::shared_ptr<GoRouter> m_router;
    QPointer<QWidget> m_routerView;
    std::unique_ptr<SystemTray> m_tray;
    ProviderSubscription m_themeSubscription;
    bool m_themeListening = false;
    bool m_themeApplied = false;
    int m_contentBuilds = 0;
};

} // namespace qv
