// A stack of screens in one area of the window; only the top one is shown. The router gives it
// the pages of the current location; NavigationExt::to pushes screens outside the route table on
// top of them. Popping a pushed screen completes its push with the value it was popped with.
#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <any>
#include <functional>
#include <memory>
#include <vector>

class QStackedLayout;

namespace qv {

class Navigator;

// The handle by which code outside the widget tree reaches a navigator (the root navigator's
// key lets the HTTP client's forced log-out and the global toasts find the window).
class NavigatorKey
{
public:
    explicit NavigatorKey(QString debugLabel) : m_label(std::move(debugLabel)) { }
    Navigator *currentState() const { return m_navigator; }
    // The navigator's top screen, or null before the navigator is shown.
    QWidget *currentContext() const;
    const QString &debugLabel() const { return m_label; }

private:
    friend class Navigator;
    QString m_label;
    QPointer<Navigator> m_navigator;
};

// Completes one push.
class PushCompleter : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void done(std::any result);
};

enum class PageTransition { standard, none, slideFromRight };

class Navigator : public QWidget
{
    Q_OBJECT
public:
    explicit Navigator(std::shared_ptr<NavigatorKey> key = {}, QWidget *parent = nullptr);
    ~Navigator() override;

    // The nearest navigator that holds context (context itself when it is one).
    static Navigator *of(QWidget *context);

    // Replaces the routed pages; screens pushed outside the route table are dropped. Pages that
    // stay in the list keep their widget.
    void setPages(const std::vector<QWidget *> &pages, PageTransition topTransition = PageTransition::standard);
    // Pushes a screen outside the route table; completes with the value it is popped with
    // (empty when popped without one or dropped).
    QCoro::Task<std::any> push(QWidget *screen, PageTransition transition = PageTransition::slideFromRight);
    // The same for a page of the route table pushed by the router (its pop is reported too).
    QCoro::Task<std::any> pushRouted(QWidget *page, PageTransition transition);

    bool canPop() const { return m_entries.size() > 1; }
    // Pops the top screen (false when it is the only one). A routed page's owner hears poppedRoutedPage.
    bool pop(std::any result = {});
    // A back request: the top screen's hooks (router/back_hook.h) are asked first, also when
    // nothing could be popped; when they allow it, pops like pop(). True when a screen was popped.
    QCoro::Task<bool> maybePop(std::any result = {});

    QWidget *top() const;
    // The screen on this navigator's stack that holds context (context itself when it is one);
    // null when none does, as for a screen the router has dropped.
    QWidget *screenOf(const QWidget *context) const;
    int depth() const { return int(m_entries.size()); }
    bool topIsRouted() const;
    const std::shared_ptr<NavigatorKey> &key() const { return m_key; }

Q_SIGNALS:
    void poppedRoutedPage(QWidget *page);

private:
    struct Entry {
        QPointer<QWidget> page;
        bool routed = true;
        PushCompleter *completer = nullptr; // screens pushed outside the route table
    };
    void show(QWidget *page, PageTransition transition);
    QCoro::Task<std::any> pushEntry(QWidget *screen, PageTransition transition, bool routed);
    void removeEntry(std::size_t index, std::any result);

    std::shared_ptr<NavigatorKey> m_key;
    QStackedLayout *m_stack;
    std::vector<Entry> m_entries;
};

} // namespace qv
