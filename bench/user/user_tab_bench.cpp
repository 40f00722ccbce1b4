// Showing the profile tab as the rail does at every showing: a new page built from the filled
// holders (user, quotas, messages, activity), laid out and painted, the previous one gone;
// against showing an empty tab (a screen that builds nothing) the same way.
//   user_tab/N   N = 1: the profile page; N = 0: the empty tab
// Prints the ratio of the two (the goal is at most 2.0).
#include "framework/clock.h"
#include "framework/state.h"
#include "i18n/my_i18n.h"
#include "services/user_provider.h"
#include "theme/theme_apply.h"
#include "theme/theme_controller.h"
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

class EmptyTab : public BaseStateWidget
{
public:
    using BaseStateWidget::BaseStateWidget;

protected:
    void buildWidget(BuildContext &context, WidgetRef &) override { context.layout<QVBoxLayout>(); }
};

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
            shown = std::make_unique<EmptyTab>(nullptr, &container);
        column->addWidget(shown.get());
        shown->show();
        shown->ensureBuilt();
        window.repaint();
        QApplication::processEvents();
    }
    shown.reset();
    QApplication::processEvents();
}
BENCHMARK(user_tab)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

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
        auto time = [this](const std::string &name) {
            const auto median = times.find(name + "_median");
            return median != times.end() ? median->second : times[name];
        };
        const double profile = time("user_tab/1/real_time");
        const double empty = time("user_tab/0/real_time");
        if (profile > 0 && empty > 0)
            std::printf("profile tab / empty tab: %.1f us / %.1f us = %.2f (goal <= 2.0)\n", profile, empty, profile / empty);
    }
    std::map<std::string, double> times;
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
    return 0;
}
