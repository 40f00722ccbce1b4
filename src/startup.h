// Start-up: everything the screens rely on, prepared in a fixed order before the root shows.
//
//   Startup::Steps steps = Startup::defaultSteps(window);
//   co_await Startup::main(steps);   // throws when a step fails; the root is not shown then
#pragma once

#include "framework/state.h"
#include "http/forced_logout.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace qv {

class Startup
{
public:
    // The steps that reach outside the process; tests replace them.
    struct Steps {
        // Starts, once the settings are open, what the root would otherwise do on the UI thread
        // before its first frame and what can run beside the other steps (reading the
        // catalogues, the font list, ...); empty leaves all of it to the root.
        std::function<void()> prepareRoot;
        std::function<void()> initMedia;
        // Opens the settings; the token may still be read once it completes (Settings::tokenRead).
        std::function<QCoro::Task<void>()> initAppData;
        std::function<void()> initAnalytics; // throws to report a failure
        std::function<qint64(const QString &dataA, const QString &dataB, const QString &guid)> runSession;
        std::function<void()> initDatabase;
        std::function<QCoro::Task<void>()> startProxy;
        std::function<void(ProviderContainer &container)> runRoot;
        // Holders that replace the application's wiring of them in the container.
        std::vector<Override> overrides;
        // Told the name of each step as it starts.
        std::function<void(const QString &step)> trace;
    };
    static Steps defaultSteps(QWidget *window);
    // Starts the program in window once the event loop runs. A failing start-up shows its
    // reason and ends the loop with code 1.
    static void launch(QWidget *window);

    static QCoro::Task<void> main(Steps steps);
    static QCoro::Task<void> configDownloadEngine(Steps steps);
    // Waits for the session token; without one, for a connection as well (bounded).
    static QCoro::Task<void> waitForToken(Steps steps);

    // The app-wide container, once start-up has made it.
    static ProviderContainer *container();
    // Forgets the container (tests).
    static void reset();
};

// The forced log-out of the running program (a reply saying the log-in is no longer valid): once
// the root is shown, exitAccount with the app-wide container and the root navigator's context.
// wireApplication puts it in as Platform<ForcedLogout>.
class SessionLogout : public ForcedLogout
{
public:
    using ExitAccount = std::function<void(ProviderContainer &container, QWidget *context)>;
    // The account session's exitAccount.
    static void exitAccount(ProviderContainer &container, QWidget *context);

    explicit SessionLogout(ExitAccount exit = &SessionLogout::exitAccount) : m_exit(std::move(exit)) { }
    void logOut() override;

private:
    ExitAccount m_exit;
};

} // namespace qv
