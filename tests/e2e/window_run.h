// The whole program in a window against devservice and the real transfer engine, for the
// end-to-end tests that drive screens as a user does:
//
//   WindowRun run;                     // devservice + content server, private home folders,
//                                      // the desktop's clipboard, pickers and openers
//   if (!run.ready()) GTEST_SKIP() << run.skipReason();
//   run.start();                       // the program's own start-up in run.window()
//   run.signInDemo();                  // the demo account, then the files tab
//   run.click(run.shown<QToolButton>("searchButton"));
//
// The program sees the network through a fake that says "wifi" (devservice and the content server
// live on loopback, so the host's own network has no say); a test of the offline start sets it.
//
// A test that starts signed in derives its fixture from SignedInWindow (below): SetUp skips
// where the run cannot be hosted, starts the program and signs in the demo account. A fixture
// that adds steps calls SignedInWindow::SetUp() first and returns when IsSkipped().
//
// Needs the configured API port free on loopback, an X display and a keyring on a private
// D-Bus session: add the test with qv_add_window_test() (tests/e2e/CMakeLists.txt).
#pragma once

#include "content_server.h"
#include "dev_service.h"
#include "dev_state.h"

#include "framework/state.h"
#include "platform/connectivity.h"

#include <QPoint>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qv {
class GoRouter;
}

namespace qv::test {

class WindowRun
{
public:
    // devservice's TLS certificate and key: made new in the private home, or (certificate given)
    // these files, made there when the certificate is missing, so that a program started apart
    // trusts devservice through the extra CA build setting.
    struct Certificate {
        QString cert;
        QString key;
    };
    explicit WindowRun(std::optional<Certificate> certificate = std::nullopt);
    ~WindowRun();
    WindowRun(const WindowRun &) = delete;
    WindowRun &operator=(const WindowRun &) = delete;

    // False (with the reason) when this machine cannot host the run: the test skips then.
    bool ready() const { return m_skip.isEmpty(); }
    QString skipReason() const { return m_skip; }

    dev::DevService &service() { return *m_service; }
    dev::ContentServer &content() { return *m_content; }
    // The private home: HOME and the XDG folders point below it.
    QString home() const { return m_dir.path(); }
    // The program's data folder (the engine keeps its state in "<this>/morvex").
    QString appData() const { return m_appData; }
    // Where downloads land by default ("<home>/Downloads/Quorvane").
    QString downloads() const;
    // The connection the program sees: "wifi" until a test sets another (set() tells the program).
    FakeConnectivity &connectivity() { return *m_connectivity; }

    // Runs the program's start-up in the window, as the host program does; returns once the root
    // is built. start() after stop() is a restart over the same folders, token and database.
    void start();
    // A holder the program's container takes in place of the application's wiring of it, from
    // the next start() on (a silent sound output for the players, say).
    void replace(Override holder) { m_overrides.push_back(std::move(holder)); }
    // Forgets the program (container, root widgets, engine session); the folders stay.
    void stop();
    bool running() const;

    // Signs in through the account session, leaves the files tab shown and closes the notice
    // dialog the rail opens on its first start. The demo account's login: signInDemo().
    // type: how the account is given (1 its name, 0 an e-mail address).
    void signIn(const QString &account, const QString &password, int type = 1);
    void signInDemo();
    std::optional<dev::DemoLogin> demo() { return dev::demoLogin(*m_service); }

    QWidget &window() { return *m_window; }
    ProviderContainer &container();
    GoRouter &router();

    // Children of the window by object name; shown() only those visible now.
    template <class W = QWidget> W *find(const QString &name = {}) const { return m_window->findChild<W *>(name); }
    template <class W = QWidget> W *shown(const QString &name = {}) const
    {
        for (W *w : m_window->findChildren<W *>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }

    void closeModals();
    // The rail's notice of the day opens its dialog over everything once per start, and it eats
    // clicks while open: waits for the notice request (seen: the number of notice requests before
    // the rail came), gives the dialog a moment, and closes it. start() and signIn() do this.
    void closeNotice(std::size_t seen);
    std::size_t noticeRequests() { return m_service->requestsTo("/home/notice").size(); }
    // Routes to location and waits until the router shows it.
    bool go(const QString &location);
    // A left click at the widget's centre (or at pos), as a user's press and release.
    static void click(QWidget *widget, QPoint pos = {});
    // Runs the layouts still pending, as the next frame would before it is painted: geometry read
    // to aim a press is then what the user sees.
    static void settleLayouts();
    // Runs the loop until done() holds; false after timeoutMs.
    static bool waitFor(const std::function<bool()> &done, int timeoutMs = 20000);
    // Saves the window to "$QV_SCREENSHOT_DIR/<name>.png" when that variable is set.
    void screenshot(const QString &name);
    // The same in the light and in the dark theme ("<name>_light", "<name>_dark"); the theme mode
    // goes back after. Nothing when no pictures are asked for.
    void screenshots(const QString &name);

private:
    QTemporaryDir m_dir;
    QString m_skip;
    QString m_appData;
    std::vector<Override> m_overrides;
    std::shared_ptr<FakeConnectivity> m_connectivity = std::make_shared<FakeConnectivity>();
    std::unique_ptr<dev::DevService> m_service;
    std::unique_ptr<dev::ContentServer> m_content;
    std::unique_ptr<QWidget> m_window;
};

// The program started in its window and the demo account signed in, the files tab shown.
class SignedInWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!run.ready())
            GTEST_SKIP() << run.skipReason().toStdString();
        run.start();
        run.signInDemo();
    }

    WindowRun run;
};

} // namespace qv::test
