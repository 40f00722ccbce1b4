// Bottom sheets. A sheet implements setHeight and buildChild; a function named after it opens
// it through showBaseBottomDialog and returns what it was closed with:
//
//   class _ShowBottomNicknameDialog : public BaseBottomDialog {
//       double setHeight(BuildContext &context, WidgetRef &) override { return 220; }
//       void buildChild(BuildContext &context, WidgetRef &ref) override {
//           auto *column = context.layout<QVBoxLayout>();
//           auto *name = context.child<QLineEdit>(u"name"_s, column);
//           context.child<QPushButton>(u"save"_s, column, [this, name](QPushButton *b) {
//               connect(b, &QPushButton::clicked, this, [this, name] { popWith(name->text()); });
//           });
//       }
//   };
//   QCoro::Task<std::optional<QString>> showBottomNicknameDialog(QWidget *context) {
//       return showBaseBottomDialog<QString>(context, new _ShowBottomNicknameDialog());
//   }
#pragma once

#include "framework/seam.h"
#include "framework/ui/base_state_widget.h"
#include "framework/ui/modal_route.h"

#include <QColor>

#include <optional>

namespace qv {

// Whether the path router can pop a page now, asked before a sheet pops; a router that has an
// answer fills it (not wired: the sheet pops).
inline const Seam<bool()> canPopPageSeam{QStringLiteral("canPopPageSeam")};

class BaseBottomDialog : public BaseStateWidget
{
    Q_OBJECT
public:
    explicit BaseBottomDialog(QWidget *parent = nullptr);

    // Closes the sheet without a result, but only when the router reports it can pop.
    void pop(QWidget *context = nullptr);
    // Closes the sheet with a result for its opener.
    template <class T> void popWith(T value) { closeRoute(std::any(std::move(value))); }
    // Height of the sheet now: setHeight plus the keyboard inset.
    int sheetHeight();
    QWidget *handle() const { return m_handle; }
    void setSurfaceColor(QColor c);

protected:
    // Content height in logical pixels; called more than once per build, must not change state.
    virtual double setHeight(BuildContext &context, WidgetRef &ref) = 0;
    virtual void buildChild(BuildContext &context, WidgetRef &ref) = 0;

    void buildWidget(BuildContext &context, WidgetRef &ref) final;
    QWidget *bodyWidget() override { return m_content; }
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void closeRoute(std::any result);
    QWidget *m_handle;
    QWidget *m_content;
    QColor m_surface;
    std::optional<QPoint> m_dragStart;
    int m_dragOffset = 0;
};

// Opens a sheet over context's window (modal, barrier black at 12 %, top corners rounded);
// the sheet is owned by its route. Completes with the value the sheet was closed with, or none
// when it was dismissed (barrier, drag down, Escape, the grab handle).
ModalRoute *openBottomSheet(QWidget *context, BaseBottomDialog *dialog, std::optional<QColor> backgroundColor,
                            std::optional<double> elevation);

template <class T>
QCoro::Task<std::optional<T>> showBaseBottomDialog(QWidget *context, BaseBottomDialog *dialog,
                                                   std::optional<QColor> backgroundColor = std::nullopt,
                                                   std::optional<double> elevation = std::nullopt)
{
    return awaitRoute<T>(openBottomSheet(context, dialog, backgroundColor, elevation));
}

} // namespace qv
