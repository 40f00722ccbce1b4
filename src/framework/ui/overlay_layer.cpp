/*
 * Picks the window a layer goes over and keeps a process-wide list of the layers alive, from which
 * the top modal one is worked out whenever it is asked for. A modal layer filters the events of
 * the whole application, but acts on input only for its own window and only while topModal() names
 * it. The constructor and the destructor keep the list in step with the layers' lives, so its
 * plain pointers stay valid.
 */
#include "framework/ui/overlay_layer.h"

#include "framework/ui/accessible_rows.h"

#include <QApplication>
#include <QKeyEvent>

#include <vector>

namespace qv {

namespace {
// Clears itself when the window is destroyed; hostWindowFor() then falls through to the active
// window.
QPointer<QWidget> g_root;
std::vector<OverlayLayer *> g_layers; // in order of making; the last modal one of a window is on top

bool isInputEvent(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}
} // namespace

void setRootWindow(QWidget *window)
{
    g_root = window;
    setAccessibleHost(window);
}

QWidget *rootWindow()
{
    return g_root.data();
}

QWidget *hostWindowFor(QWidget *context)
{
    if (context)
        return context->window();
    if (g_root)
        return g_root->window();
    if (QWidget *active = QApplication::activeWindow())
        return active;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !qobject_cast<OverlayLayer *>(w))
            return w;
    }
    return nullptr;
}

OverlayLayer::OverlayLayer(QWidget *window, bool modal) : QWidget(window), m_window(window), m_modal(modal)
{
    setAttribute(Qt::WA_StyledBackground, true);
    if (window) {
        setGeometry(window->rect());
        window->installEventFilter(this);
    }
    if (!modal)
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
    g_layers.push_back(this);
    if (modal)
        qApp->installEventFilter(this);
}

OverlayLayer::~OverlayLayer()
{
    std::erase(g_layers, this);
}

void OverlayLayer::bringToFront()
{
    // topModal() reads the list from the back, so moving the entry to the end gives it the input;
    // raise() changes only the stacking on screen.
    std::erase(g_layers, this);
    g_layers.push_back(this);
    show();
    raise();
}

OverlayLayer *OverlayLayer::topModal(QWidget *window)
{
    // Hidden layers are passed over, so the one beneath takes input again as soon as the upper one
    // hides.
    for (auto it = g_layers.rbegin(); it != g_layers.rend(); ++it) {
        if ((*it)->m_modal && (*it)->m_window == window && (*it)->isVisible())
            return *it;
    }
    return nullptr;
}

bool OverlayLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize) {
        setGeometry(m_window->rect());
        return false;
    }
    if (!m_modal || !isVisible() || !isInputEvent(event->type()))
        return false;
    // A menu or other popup is a window of its own, so its input passes even while a modal layer
    // is up.
    auto *target = qobject_cast<QWidget *>(watched);
    if (!target || target->window() != m_window || topModal(m_window) != this)
        return false;
    if (target == this || isAncestorOf(target)) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            escapePressed();
            return true;
        }
        return false;
    }
    // Input meant for the window under the layer.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        escapePressed();
    }
    return true;
}

} // namespace qv
