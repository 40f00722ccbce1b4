// Layers drawn over a whole window: the loading overlay, bottom sheets, centre dialogs, snack
// bars. A modal layer takes all pointer and key input of its window while it is the top one.
#pragma once

#include <QPointer>
#include <QWidget>

namespace qv {

// The application's main window, once the root has made it.
void setRootWindow(QWidget *window);
QWidget *rootWindow();
// The window a layer for context goes on: context's window, else the root window, else the
// active window, else the first visible top-level widget; nullptr when there is none.
QWidget *hostWindowFor(QWidget *context);

class OverlayLayer : public QWidget
{
    Q_OBJECT
public:
    // A layer over window, covering it and following its size.
    OverlayLayer(QWidget *window, bool modal);
    ~OverlayLayer() override;

    bool isModal() const { return m_modal; }
    // Shows the layer above every other layer of its window (and first in line for input).
    void bringToFront();
    // The top modal layer of window, if any.
    static OverlayLayer *topModal(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Escape on the top modal layer.
    virtual void escapePressed() { }

private:
    QPointer<QWidget> m_window;
    bool m_modal;
};

} // namespace qv
