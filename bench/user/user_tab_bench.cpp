// Showing the profile tab as the rail does at every showing: a new page built from the filled
// holders (user, quotas, messages, activity), laid out and painted, the previous one gone;
// against showing another tab of the rail the same way (the download tab: its app bar, header,
// list and empty-state page).
//   user_tab/N   N = 1: the profile page; N = 0: the download tab
// Goal: the profile tab costs at most 2.0x the download tab (medians); the program fails otherwise.
#include "bench_goals.h"
#include "framework/clock.h"
#include "framework/state.h"
#include "i18n/my_i18n.h"
#include "services/user_provider.h"
#include "theme/theme_apply.h"
#include "theme/theme_controller.h"
#include "ui/transfer/my_download_page.h"
#include "ui/user/user_center_holders.h"
#include "ui/user/user_page.h"

#include <QApplication>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

using namespace qv;

namespace {

void fill(ProviderContainer &c)
{
    User user;
    user.nickname = QStringLiteral("Ann Example");
    user.isVip = 1;
    user.vipTime = 1'800'000'000'000;
    user.hasCloudFileSize = 37LL << 30;
    VipConfig vip;
    vip.userMaxHaveSize = 100LL << 30;
    vip.userMinHaveSize = 10LL << 30;
    AppUserConfig config;
    config.marqueeText = QStringLiteral("m");
    Activity activity;
    activity.title = QStringLiteral("新年活动");
    QList<Message> messages;
    for (int i = 0; i < 20; ++i) {
        Message m;
        m.messageId = i + 1;
        m.isRead = i % 3 == 0;
        messages << m;
    }
    c.notifier(userProvider).setState(user);
    c.notifier(vipConfigProvider).setState(vip);
    c.notifier(appUserConfigProvider).setState(config);
    c.notifier(newActivityProvider).setState(activity);
    c.notifier(myMessageProvider).setState(messages);
}

void user_tab(benchmark::State &state)
{
    const bool profile = state.range(0) == 1;
    FakeClock clock; // the page's timers never fire here
    ClockOverride installed(clock);
    ProviderContainer container;
    ProviderScope scope(container);
    fill(container);
    QWidget window;
    window.resize(900, 700);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    window.show();
    QApplication::processEvents();
    std::unique_ptr<BaseStateWidget> shown;
    for (auto _ : state) {
        shown.reset();
        if (profile)
            shown = std::make_unique<UserPage>(nullptr, &container);
        else
            shown = std::make_unique<MyDownloadPage>();
        column->addWidget(shown.get());
        shown->show();
        shown->ensureBuilt();
        window.repaint();
        QApplication::processEvents();
    }
    shown.reset();
    QApplication::processEvents();
}
BENCHMARK(user_tab)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // The median of the repetitions ("user_tab/1/repeats:5/real_time_median"), else the single run.
        auto time = [this](const std::string &prefix) {
            double single = 0;
            for (const auto &[name, t] : times) {
                if (name.rfind(prefix, 0) != 0)
                    continue;
                if (name.size() >= 7 && name.compare(name.size() - 7, 7, "_median") == 0)
                    return t;
                if (name.find('_', prefix.size()) == std::string::npos || name.ends_with("real_time"))
                    single = t;
            }
            return single;
        };
        const double profile = time("user_tab/1/");
        const double other = time("user_tab/0/");
        if (profile > 0 && other > 0)
            std::printf("profile tab / download tab: %.1f us / %.1f us\n", profile, other);
        goals.atMost("profile tab / download tab", profile > 0 && other > 0 ? profile / other : 0.0, 2.0);
    }
    std::map<std::string, double> times;
    qvbench::Goals goals;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoro::waitFor(MyI18n::loadTranslations());
    ThemeController theme(nullptr);
    ThemeApply::apply(themeDataLight(theme));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.goals.exitCode();
}
