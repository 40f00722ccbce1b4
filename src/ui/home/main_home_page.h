// The home rail: the column left of every page under "/", with the logo, the product name, the
// four tabs with their transfer badges and the settings button. Its first build brings a
// signed-in account to life (the rail's seams, home_rail_seams.h) and starts the application's timers; it also takes
// the links the desktop hands over (DeepLinkSource).
//
// The rail knows its tabs only as locations: a tab's screen plugs in as a child route of "/"
// (AppRouter::routes), and the rail never changes for it.
#pragma once

#include "framework/guarded_task.h"
#include "framework/ui/base_state_widget.h"
#include "router/route_table.h"

#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QVariantAnimation;

namespace qv {

class DeepLinkSource;
class TransferTick;

// The selected tab; only the rail's tab buttons set it.
inline const StateProvider<int> homeIndexStateProvider{QStringLiteral("homeIndexStateProvider"),
                                                       [](Ref &) { return 0; }, Dispose::autoDispose};

// A count in a small circle, hidden while the count is 0. It watches its own holder, so a new
// count rebuilds the badge alone.
class CountBadge : public BaseStateWidget
{
    Q_OBJECT
public:
    using Count = std::function<qint64(Ref &ref)>;
    explicit CountBadge(Count count, QWidget *parent = nullptr);
    QString text() const;

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;
    void changeEvent(QEvent *event) override;

private:
    Count m_count;
    QLabel *m_label = nullptr;
};

// One tab's icon: the asset tinted with the primary colour when selected and 54 % black
// otherwise; the tint moves over 300 ms.
class HomeTabIcon : public QWidget
{
    Q_OBJECT
public:
    HomeTabIcon(const QString &assetPath, int rotation, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QColor color() const { return m_color; }
    int rotation() const { return m_rotation; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QColor tint(bool selected) const;
    QString m_path;
    int m_rotation;
    QColor m_color;
    QVariantAnimation *m_fade;
    bool m_selected = false;
    bool m_first = true;
};

class MianHomePapge : public BaseStateWidget
{
    Q_OBJECT
public:
    // The tab locations by index.
    static const QStringList &tabLocations();
    static constexpr auto kBackWindow = std::chrono::seconds(2);
    static constexpr auto kNoticeEvery = std::chrono::seconds(10800);

    explicit MianHomePapge(std::shared_ptr<DeepLinkSource> links = {}, QWidget *parent = nullptr);
    ~MianHomePapge() override;

    int shownIndex() const { return m_shownIndex; }
    bool noticeTimerRunning() const;
    bool tickTimerRunning() const;

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;

private:
    QWidget *_buildBottomTabIcon(BuildContext &context, int index, const QString &assetPath, int rotation);
    void onIndexChanged(int index);
    void goTo(const QString &location);
    void firstBuild();
    GuardedTask<void> accountStartUp();
    // Offers the update when the application view model knows a version that needs one.
    void offerUpdate();
    void _handleDesptopLinks();
    GuardedTask<void> openLink(QString text);
    QCoro::Task<bool> onBack();
    void stopTimers();

    std::shared_ptr<DeepLinkSource> m_links;
    int m_shownIndex = 0;
    bool m_backPressed = false;
    bool m_loadingRootFolder = false; // the clipboard check's main-folder request is in flight
    std::unique_ptr<TimerHandle> m_timerA;
    std::unique_ptr<TransferTick> m_transferTick; // timer A when the transfers drive it
    std::unique_ptr<TimerHandle> m_timerB;
    std::unique_ptr<TimerHandle> m_backReset;
    std::vector<HomeTabIcon *> m_icons;
};

// The frame of the shell: the rail in a 100-point column, the shell's pages in a card beside it.
class HomeShellFrame : public QWidget
{
    Q_OBJECT
public:
    HomeShellFrame(QWidget *content, std::shared_ptr<DeepLinkSource> links, QWidget *parent = nullptr);
    MianHomePapge *rail() const { return m_rail; }
    QWidget *card() const { return m_card; }

protected:
    // The card's shadow, painted around it (never a graphics effect: that would render and blur
    // every page inside the card again on each of its repaints).
    void paintEvent(QPaintEvent *event) override;

private:
    MianHomePapge *m_rail;
    QWidget *m_card = nullptr;
};

// The area's routes: the shell frame.
AreaRoutes homeRoutes(const RouteKeys &keys);

} // namespace qv
