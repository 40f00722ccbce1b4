// A modal route over a window: a barrier, and a bottom sheet, a centred dialog or a dialog over the
// whole window on it. The opener awaits the value it is closed with, or none when it is dismissed.
#pragma once

#include "framework/ui/overlay_layer.h"

#include <QColor>
#include <QPointer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <any>
#include <functional>
#include <optional>

namespace qv {

class ModalRoute : public OverlayLayer
{
    Q_OBJECT
public:
    enum class Placement { bottomSheet, centre, fill }; // fill: the content covers the barrier

    // content becomes a child of the route; window must not be null.
    ModalRoute(QWidget *window, QWidget *content, Placement placement, QColor barrier, bool barrierDismissible);
    ~ModalRoute() override;

    QWidget *content() const { return m_content; }
    bool barrierDismissible() const { return m_barrierDismissible; }
    // Escape and the mouse's back button dismiss the route (always so when a tap on the barrier
    // does).
    void setEscapeDismissible(bool on) { m_escapeDismissible = on; }
    bool escapeDismissible() const { return m_escapeDismissible || m_barrierDismissible; }
    // Closes the route with result (an empty std::any means no result). Only the first call counts.
    void close(std::any result = {});
    void dismiss() { close(); }
    // Lays the content out again (its height or drag offset changed).
    void relayout();
    void setSheetDragOffset(int dy);

    // Height the bottom sheet asks for; width follows the window up to a maximum.
    std::function<int()> sheetHeight;
    static constexpr int kMaxSheetWidth = 640;

    // The route that holds w, if any; the top route of a window.
    static ModalRoute *of(QWidget *w);
    static ModalRoute *top(QWidget *window);

Q_SIGNALS:
    void finished(std::any result);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void escapePressed() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_content;
    Placement m_placement;
    QColor m_barrier;
    bool m_barrierDismissible;
    bool m_escapeDismissible = false;
    bool m_finished = false;
    int m_dragOffset = 0;
};

// Opens content on a route over context's window; nullptr when there is no window.
ModalRoute *openModalRoute(QWidget *context, QWidget *content, ModalRoute::Placement placement, QColor barrier,
                           bool barrierDismissible);

// Awaits a route's end; the result when it is a T, otherwise none.
template <class T> QCoro::Task<std::optional<T>> awaitRoute(ModalRoute *route)
{
    if (!route)
        co_return std::nullopt;
    const std::any result = co_await qCoro(route, &ModalRoute::finished);
    if (const T *v = std::any_cast<T>(&result))
        co_return *v;
    co_return std::nullopt;
}

// Closes the route that holds w with a result (custom dialogs call it from their buttons).
void popRoute(QWidget *w, std::any result = {});

// A centred dialog (any widget, often a BaseStateWidget) on a route; barrier black at 54 %.
template <class T>
QCoro::Task<std::optional<T>> showCenterDialog(QWidget *context, QWidget *dialog, bool barrierDismissible = true)
{
    return awaitRoute<T>(
        openModalRoute(context, dialog, ModalRoute::Placement::centre, QColor(0, 0, 0, 138), barrierDismissible));
}

} // namespace qv
