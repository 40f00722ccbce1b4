// A list with pull-to-refresh and load-more, on a QListView and its model. Pull down at the top
// (drag with the mouse, or scroll up past the top with a wheel or a touchpad) beyond the trigger
// offset and let go to refresh; reach the end of the list to load more. The screen finishes
// each with the controller. Placeholders (loading, empty) take the rows' place inside the list,
// between the header and the footer, so a list with nothing to show is pulled like any other:
//
//   auto *refresh = context.useRefreshController();
//   auto *list = context.child<PullToRefreshList>(u"list"_s, column, [&](PullToRefreshList *l) {
//       l->setController(refresh);
//       l->setModel(model);
//       l->setOnRefresh([this, refresh] { spawn(reload(QPointer(refresh))); });
//   });
//   QCoro::Task<> Page::reload(QPointer<RefreshController> refresh) {   // parameters by value, no
//       const auto result = co_await rows->refresh({});                // lambda captures: those are
//       if (refresh) refresh->finishRefresh(result);                   // gone after a suspension
//   }
//   list->setOnLoad(noMore ? std::function<void()>() : loadMore);   // no load action when no more
//   list->addPlaceholder(empty);                                      // once
//   list->showPlaceholder(rows.isEmpty() ? empty : nullptr);         // null: the rows
#pragma once

#include "framework/clock.h"
#include "framework/refresh_controller.h"

#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QStackedWidget;

namespace qv {

struct IndicatorSettings {
    double triggerOffset = 70;
    bool clamping = true;
    std::chrono::milliseconds processedDuration{1000};
};

// Texts of the classic header and footer (translation identifiers; "%T" is the last update).
struct ClassicTexts {
    QString dragText = QStringLiteral("ptRefresh");
    QString armedText = QStringLiteral("PR");
    QString readyText = QStringLiteral("Ring...");
    QString processingText = QStringLiteral("Ring");
    QString processedText = QStringLiteral("RS");
    QString noMoreText = QStringLiteral("notData");
    QString failedText = QStringLiteral("RF");
    QString messageText = QStringLiteral("LUT %T");
};

// What a header or footer draws for a state of its list.
class RefreshIndicator : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual IndicatorSettings settings() const = 0;
    virtual void onState(IndicatorMode mode, double offset, RefreshResult result) = 0;
};

class ClassicIndicator : public RefreshIndicator
{
    Q_OBJECT
public:
    ClassicIndicator(IndicatorSettings settings, ClassicTexts texts, bool footer, QWidget *parent = nullptr);
    IndicatorSettings settings() const override { return m_settings; }
    void onState(IndicatorMode mode, double offset, RefreshResult result) override;
    // The main line shown now (translated).
    QString text() const { return m_text->text(); }
    QString message() const { return m_message->text(); }
    // The vector icon shown beside the text ("assets/svg/arrow_down.svg"; empty: none).
    const QString &iconAsset() const { return m_iconAsset; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void drawIcon();

    IndicatorSettings m_settings;
    ClassicTexts m_texts;
    bool m_footer;
    QString m_iconAsset;
    QLabel *m_icon;
    QLabel *m_text;
    QLabel *m_message;
    std::optional<qint64> m_lastUpdate;
};

// Defaults every list uses unless it sets its own header or footer (trigger 70; the header
// shows its result for 1 second, the footer for no time).
struct RefreshDefaults {
    static IndicatorSettings &header();
    static IndicatorSettings &footer();
    static ClassicTexts &texts();
};

class PullToRefreshList : public QWidget
{
    Q_OBJECT
public:
    explicit PullToRefreshList(QWidget *parent = nullptr);

    QListView *view() const { return m_view; }
    void setModel(QAbstractItemModel *model);
    void setController(RefreshController *controller);
    // Runs when a refresh starts; the screen finishes it through the controller. Empty, a drag or
    // a wheel at the top pulls nothing.
    void setOnRefresh(std::function<void()> fn) { m_onRefresh = std::move(fn); }
    // Runs when a load starts; empty means no load action is offered.
    void setOnLoad(std::function<void()> fn) { m_onLoad = std::move(fn); }
    // Loads also while the end of the rows is in view without any scrolling (a list shorter than
    // its view, or one made taller): after rows come, after a load that brought some, and when
    // the view grows. Off by default: loading then starts only when the user scrolls to the end.
    void setLoadWhileEndShows(bool on);
    // Replaces the header (the list owns it).
    void setHeader(RefreshIndicator *header);
    RefreshIndicator *header() const { return m_header; }
    RefreshIndicator *footer() const { return m_footer; }
    // A widget between the header and the rows (the list owns it), such as entries that stand
    // above a list: pulls over it, or over any widget inside it, work as over the rows, and it
    // stays in place while the rows scroll.
    void setLeading(QWidget *leading);
    QWidget *leading() const { return m_leading; }
    // A widget shown in the rows' place when shown (the list owns it); pulls over it work as
    // over the rows.
    void addPlaceholder(QWidget *placeholder);
    // Shows one of the placeholders added in the rows' place, or the rows when null.
    void showPlaceholder(QWidget *placeholder);
    // The placeholder shown now; null while the rows show.
    QWidget *placeholder() const;

    IndicatorMode headerMode() const { return m_headerMode; }
    IndicatorMode footerMode() const { return m_footerMode; }
    double headerOffset() const { return m_headerOffset; }
    bool footerNoMore() const { return m_noMore; }

    // Pull input, in logical pixels (positive pulls the header down); release() lets go.
    void pullBy(double dy);
    void release();
    // Header height changes after a let-go slide instead of jumping (on by default).
    void setAnimated(bool on) { m_animated = on; }
    // Starts a refresh as if the user had pulled past the trigger and let go.
    void startRefresh();
    void startLoad();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setPull(double offset);
    void setHeaderState(IndicatorMode mode, double offset, RefreshResult result = RefreshResult::none);
    void setFooterState(IndicatorMode mode, RefreshResult result = RefreshResult::none);
    void finishRefresh(RefreshResult result);
    void finishLoad(RefreshResult result);
    void checkAutoLoad();
    // Starts a load (queued) when loading while the end shows is on and the last row is in view.
    void checkEndShows();
    bool endInView() const;
    bool atTop() const;
    bool atBottom() const;
    bool showsPlaceholder() const;
    // Whether input on watched pulls: the rows, the placeholder shown, the leading widget.
    bool pullsFrom(QObject *watched) const;
    bool inLeading(QObject *watched) const;
    void watchLeading(QWidget *widget);

    QListView *m_view;
    QStackedWidget *m_body; // the rows, or a placeholder in their place
    QWidget *m_leading = nullptr;
    RefreshIndicator *m_header = nullptr;
    RefreshIndicator *m_footer = nullptr;
    QPointer<RefreshController> m_controller;
    std::function<void()> m_onRefresh;
    std::function<void()> m_onLoad;
    IndicatorMode m_headerMode = IndicatorMode::inactive;
    IndicatorMode m_footerMode = IndicatorMode::inactive;
    double m_headerOffset = 0;
    bool m_noMore = false;
    std::unique_ptr<TimerHandle> m_wheelIdle;
    std::unique_ptr<TimerHandle> m_processed;
    std::unique_ptr<TimerHandle> m_footerProcessed;
    QPointer<QVariantAnimation> m_slide;
    bool m_animated = true;
    bool m_loadWhileEndShows = false;
    bool m_endCheckQueued = false;
    std::optional<QPoint> m_pressAt;
    bool m_dragging = false;
    double m_dragBase = 0;
};

} // namespace qv
