// Short messages at the bottom of the window (snack bars). Texts pass through the translation
// lookup. A screen toasts with its own widget as context; holders and view models without one
// use the global toasts, which reach the root window:
//
//   AppUtils::toast(this, u"请选择一个保存目录"_s);
//   AppUtils::globalToast(ref, reply.msg);
//
// Snack bars of one window queue; each toast is followed, 3 seconds later, by hiding whatever
// snack bar is shown then.
#pragma once

#include "framework/clock.h"
#include "framework/ui/overlay_layer.h"

#include <QLabel>
#include <QPointer>

#include <chrono>
#include <deque>
#include <memory>
#include <vector>

namespace qv {

class BuildContext;
class ProviderContainer;
class Ref;

struct SnackBarOptions {
    QString text;
    std::chrono::milliseconds duration{3000};
    bool floating = false;
    int maxLines = 0; // 0: no limit
    Qt::Alignment textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
};

class SnackBarHost : public OverlayLayer
{
    Q_OBJECT
public:
    // The host of window (made on first use when create is set).
    static SnackBarHost *of(QWidget *window, bool create = true);

    void showSnackBar(SnackBarOptions options);
    // Hides the snack bar shown now; the next queued one follows.
    void hideCurrentSnackBar();
    // After delay, hides the snack bar shown then when context is still shown.
    void hideLater(std::chrono::milliseconds delay, QWidget *context);

    bool isShowing() const { return m_current.has_value(); }
    QString currentText() const { return m_current ? m_current->text : QString(); }
    int queued() const { return int(m_queue.size()); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    explicit SnackBarHost(QWidget *window);
    void showNext();
    void place();

    std::optional<SnackBarOptions> m_current;
    std::deque<SnackBarOptions> m_queue;
    std::unique_ptr<TimerHandle> m_expiry;
    std::vector<std::unique_ptr<TimerHandle>> m_hides;
    QWidget *m_bar;
    QLabel *m_label;
};

class AppUtils
{
public:
    // A snack bar in context's window for 3 seconds; then hide(context).
    static void toast(QWidget *context, const QString &text);
    static void toast(const BuildContext &context, const QString &text);
    // 3 seconds later, hides the snack bar shown then, if context is still shown.
    static void hide(QWidget *context);
    // Floating snack bars in the root window (nothing without one): text at the top centre,
    // at most 3 lines (globalToast), 2 lines (globalToast2), centred 2 lines for 2 s (globalToast3).
    static void globalToast(const Ref &ref, const QString &text);
    static void globalToast(ProviderContainer &ref, const QString &text);
    static void globalToast2(const Ref &ref, const QString &text);
    static void globalToast3(const Ref &ref, const QString &text);
    static void globalToast3(ProviderContainer &ref, const QString &text);

    // A tooltip that shows text as written. Qt shows any tooltip that looks like markup as rich
    // text (images from local paths, headings): names and titles from the service go through here.
    static QString plainToolTip(const QString &text);

private:
    static void floatingToast(const QString &text, int maxLines, Qt::Alignment align, std::chrono::milliseconds shown);
};

} // namespace qv
