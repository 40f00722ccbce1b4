/*
 * Gives item views and a root window accessible interfaces of their own, fed by callbacks stored
 * on the view. The two setters mark the widget, install one shared factory and drop an interface
 * Qt already cached, so that the next query reaches the factory. From there the list makes row
 * items on demand, and a row item makes its button; they look the callbacks up again through the
 * view whenever they are asked something. What a modal layer covers is left out of the window's
 * children and reported invisible in the rows.
 */
#include "framework/ui/accessible_rows.h"

#include "framework/ui/overlay_layer.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QMenu>
#include <QPointer>

namespace qv {

namespace {

// Kept on the view as a child object: the factory finds the rows' callbacks there.
class RowsHolder : public QObject
{
public:
    RowsHolder(AccessibleRows rows, QObject *parent) : QObject(parent), rows(std::move(rows)) { }
    AccessibleRows rows;
};

// Looks at direct children only. A null view gives null, so the list may pass its guarded pointer
// even after the view is gone.
RowsHolder *holderOf(const QObject *view)
{
    // By its type: the holder has no meta-object of its own for findChild to tell it by.
    if (view)
        for (QObject *child : view->children())
            if (auto *h = dynamic_cast<RowsHolder *>(child))
                return h;
    return nullptr;
}

class RowItem;

// The view: a list whose children are its rows.
class RowList : public QAccessibleWidget
{
public:
    explicit RowList(QAbstractItemView *view) : QAccessibleWidget(view, QAccessible::List), m_view(view) { }
    ~RowList() override;

    QAbstractItemView *view() const { return m_view; }
    // Points into the holder, so fetch it anew in each call and don't store it: new rows are
    // assigned in place, and the holder dies with the view.
    const AccessibleRows *rows() const
    {
        const RowsHolder *h = holderOf(m_view);
        return h ? &h->rows : nullptr;
    }
    // Counts under the view's root index, the same parent used for rectangles; without a view or
    // model the list is empty.
    int rowCount() const { return m_view && m_view->model() ? m_view->model()->rowCount(m_view->rootIndex()) : 0; }

    int childCount() const override { return rowCount(); }
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

private:
    // Clears itself when the view is destroyed, which is what the validity checks of the row items
    // test.
    QPointer<QAbstractItemView> m_view;
    // Keyed by position, not by model item: after an insertion the interface at 3 describes
    // whatever row is now 3. Entries beyond a shrunken model stay and merely turn invalid.
    mutable QHash<int, QAccessible::Id> m_items; // one interface per row index, made when asked
};

// The "more" button painted at a row's end.
class RowMore : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    RowMore(const RowList *list, int row) : m_list(list), m_row(row) { }

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list->window(); }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    // Goes through the list's cache, so it is the same row item that handed out this button, or
    // null once the row is gone.
    QAccessibleInterface *parent() const override { return m_list->child(m_row); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        const AccessibleRows *r = m_list->rows();
        return t == QAccessible::Name && r && r->moreName ? r->moreName(m_row) : QString();
    }
    void setText(QAccessible::Text, const QString &) override { }
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast picks the action base before the pointer becomes void; with two bases, a plain
        // this would carry the address of the wrong one.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        const AccessibleRows *r = m_list->rows();
        // The validity check keeps a button held by a reader from calling back for a row that no
        // longer exists.
        if (name == pressAction() && r && r->more && isValid())
            r->more(m_row);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    const RowList *m_list;
    int m_row;
};

// One row, known only by its number and the list. It has no QObject behind it, so it is registered
// and found by id, and the list must outlive it.
class RowItem : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    RowItem(const RowList *list, int row) : m_list(list), m_row(row) { }
    ~RowItem() override
    {
        // Zero means the button was never asked for. It is deleted by id, since Qt's cache owns
        // the interface.
        if (m_more)
            QAccessible::deleteAccessibleInterface(m_more);
    }

    int row() const { return m_row; }
    bool hasMore() const
    {
        const AccessibleRows *r = m_list->rows();
        // Validity comes first so that moreName isn't asked about a row past the end. An empty
        // name means that this row has no button.
        return isValid() && r && r->moreName && r->more && !r->moreName(m_row).isEmpty();
    }

    // Only the upper bound needs checking: the list refuses negative indexes before it makes an
    // item.
    bool isValid() const override { return m_list->view() && m_row < m_list->rowCount(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list->window(); }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        QAccessibleInterface *more = child(0);
        // Null for a point elsewhere in the row tells the caller that the row itself is what was
        // hit.
        return more && more->rect().contains(x, y) ? more : nullptr;
    }
    QAccessibleInterface *parent() const override { return const_cast<RowList *>(m_list); }
    QAccessibleInterface *child(int index) const override
    {
        if (index != 0 || !hasMore())
            return nullptr;
        // Made once and kept: if the button goes away and returns, the same interface is handed
        // out again.
        if (!m_more)
            m_more = QAccessible::registerAccessibleInterface(new RowMore(m_list, m_row));
        return QAccessible::accessibleInterface(m_more);
    }
    int childCount() const override { return hasMore() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface *c) const override
    {
        // Compares ids, and asks hasMore() too, so that a button no longer listed by child() has
        // no index either.
        return c && m_more && QAccessible::uniqueId(const_cast<QAccessibleInterface *>(c)) == m_more && hasMore() ? 0
                                                                                                                  : -1;
    }
    QString text(QAccessible::Text t) const override
    {
        const AccessibleRows *r = m_list->rows();
        if (!r || !isValid())
            return {};
        if (t == QAccessible::Name && r->name)
            return r->name(m_row);
        if (t == QAccessible::Description && r->description)
            return r->description(m_row);
        return {};
    }
    void setText(QAccessible::Text, const QString &) override { }
    QRect rect() const override
    {
        QAbstractItemView *view = m_list->view();
        if (!isValid())
            return {};
        // visualRect() answers in viewport coordinates, so the mapping must start from the
        // viewport; the view's own origin can differ by frame and headers.
        const QRect r = view->visualRect(view->model()->index(m_row, 0, view->rootIndex()));
        return QRect(view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        QAbstractItemView *view = m_list->view();
        // Must return before the view is used below, as an invalid row may mean that the view is
        // null.
        if (!isValid()) {
            s.invisible = true;
            return s;
        }
        const AccessibleRows *r = m_list->rows();
        s.focusable = true;
        s.selectable = true;
        // Keyboard focus belongs to the view, so the row that has it is the one of the current
        // index.
        s.focused = view->hasFocus() && view->currentIndex().row() == m_row;
        if (r && r->checkable && r->checkable(m_row)) {
            s.checkable = true;
            s.checked = r->checked && r->checked(m_row);
            // Selection reported here follows the check mark, not the view's selection model.
            s.selected = s.checked;
        }
        const QRect inView = view->visualRect(view->model()->index(m_row, 0, view->rootIndex()));
        // A row that shows even partly counts as on screen.
        s.offscreen = !view->viewport()->rect().intersects(inView);
        s.invisible = s.offscreen || !isUncovered(view);
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        const AccessibleRows *r = m_list->rows();
        QStringList names;
        if (!r || !isValid())
            return names;
        // The conditions for offering an action match those in doAction(); change them together,
        // or a reader is offered an action that does nothing.
        if (r->press)
            names << pressAction();
        if (r->toggle)
            names << toggleAction();
        if (hasMore())
            names << showMenuAction();
        return names;
    }
    void doAction(const QString &name) override
    {
        const AccessibleRows *r = m_list->rows();
        if (!r || !isValid())
            return;
        const int row = m_row;
        // Nothing of this item is used after a callback returns, since the callback may change the
        // rows or the view.
        if (name == pressAction() && r->press)
            r->press(row);
        else if (name == toggleAction() && r->toggle)
            r->toggle(row);
        else if (name == showMenuAction() && hasMore())
            r->more(row);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    const RowList *m_list;
    int m_row;
    mutable QAccessible::Id m_more = 0;
};

bool RowMore::isValid() const
{
    const AccessibleRows *r = m_list->rows();
    return m_list->view() && m_row < m_list->rowCount() && r && r->moreName && !r->moreName(m_row).isEmpty();
}

QRect RowMore::rect() const
{
    QAccessibleInterface *row = m_list->child(m_row);
    if (!row)
        return {};
    // The button takes the row's last 48 pixels.
    const QRect r = row->rect();
    // right() is the last pixel inside, hence 47: a row at x 100 and 300 wide has right() 399, so
    // the button spans 352 to 399, which is 48 pixels.
    return QRect(r.right() - 47, r.top(), 48, r.height());
}

QAccessible::State RowMore::state() const
{
    QAccessible::State s;
    QAccessibleInterface *row = m_list->child(m_row);
    // Visibility is taken from the row, so a button under a modal layer or scrolled away is hidden
    // with it.
    s.invisible = !row || row->state().invisible;
    s.offscreen = row && row->state().offscreen;
    s.focusable = false;
    return s;
}

RowList::~RowList()
{
    // The items keep a raw pointer to this list, so they must go before it does. Deleting a row
    // item also deletes its button.
    for (QAccessible::Id id : std::as_const(m_items))
        QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface *RowList::child(int index) const
{
    // With 5 rows, 5 and -1 give null, even if an item for row 5 is still cached from a longer
    // model.
    if (index < 0 || index >= rowCount())
        return nullptr;
    auto it = m_items.constFind(index);
    // Registering hands the interface to Qt's cache; the map keeps just the id, and repeated calls
    // return the same object.
    if (it == m_items.constEnd())
        it = m_items.insert(index, QAccessible::registerAccessibleInterface(new RowItem(this, index)));
    return QAccessible::accessibleInterface(*it);
}

int RowList::indexOfChild(const QAccessibleInterface *c) const
{
    const QAccessible::Id id = c ? QAccessible::uniqueId(const_cast<QAccessibleInterface *>(c)) : 0;
    for (auto it = m_items.constBegin(); it != m_items.constEnd(); ++it)
        if (it.value() == id)
            return it.key() < rowCount() ? it.key() : -1;
    return -1;
}

QAccessibleInterface *RowList::childAt(int x, int y) const
{
    if (!m_view)
        return nullptr;
    // The reverse of the mapping in a row's rect(). Empty space below the last row yields no valid
    // index, hence null.
    const QPoint local = m_view->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = m_view->indexAt(local);
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface *RowList::focusChild() const
{
    if (!m_view || !m_view->hasFocus() || !m_view->currentIndex().isValid())
        return nullptr;
    return child(m_view->currentIndex().row());
}

// Set by setAccessibleHost() and read by the factory, which makes a HostWindow only for a window
// that carries it.
constexpr const char *kHostProperty = "qvAccessibleHost";

// The root window: its children as Qt lists them, less what a modal layer covers, plus the
// pop-up menus open over it.
class HostWindow : public QAccessibleWidget
{
public:
    explicit HostWindow(QWidget *window) : QAccessibleWidget(window, QAccessible::Window) { }

    // Count, lookup and index go through the same filtered list, rebuilt at each call, so they
    // agree with one another. An index holds only until a layer or menu opens or closes.
    int childCount() const override { return int(children().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QAccessibleInterface *> all = children();
        return index >= 0 && index < all.size() ? all.at(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *c) const override
    {
        return int(children().indexOf(const_cast<QAccessibleInterface *>(c)));
    }

private:
    QList<QAccessibleInterface *> children() const
    {
        QList<QAccessibleInterface *> out;
        const OverlayLayer *modal = OverlayLayer::topModal(widget());
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
            QAccessibleInterface *c = QAccessibleWidget::child(i);
            if (!c)
                continue;
            if (modal) {
                // Under a modal layer only the layer itself and the notices over everything.
                const auto *layer = qobject_cast<const OverlayLayer *>(c->object());
                // Plain widgets and other modal layers are skipped; the top modal layer and layers
                // that aren't modal stay.
                if (!layer || (layer != modal && layer->isModal()))
                    continue;
            }
            out.push_back(c);
        }
        // Added after the filter, so a visible menu is listed even while a modal layer is up.
        for (QMenu *menu : widget()->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly))
            if (menu->isVisible())
                if (QAccessibleInterface *m = QAccessible::queryAccessibleInterface(menu))
                    out.push_back(m);
        return out;
    }
};

QAccessibleInterface *rowsFactory(const QString &, QObject *object)
{
    // Being asked about any object, the factory answers only for marked ones; null lets Qt go on
    // to its other factories.
    if (auto *view = qobject_cast<QAbstractItemView *>(object); view && holderOf(view))
        return new RowList(view);
    if (auto *w = qobject_cast<QWidget *>(object); w && w->isWindow() && w->property(kHostProperty).toBool())
        return new HostWindow(w);
    return nullptr;
}

void installFactory()
{
    // A local static is initialised once, so repeated setter calls don't install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(rowsFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

void setAccessibleRows(QAbstractItemView *view, AccessibleRows rows)
{
    // The factory and the holder must both be in place before the query below, because that query
    // may itself create the interface.
    installFactory();
    // Replacing in place keeps existing row items usable: they read the new callbacks at their
    // next call. A new holder is owned by the view.
    if (RowsHolder *old = holderOf(view))
        old->rows = std::move(rows);
    else
        new RowsHolder(std::move(rows), view);
    // Setting a widget's accessible name already makes (and keeps) Qt's interface of it.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(view);
        made && !dynamic_cast<RowList *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void setAccessibleHost(QWidget *window)
{
    if (!window)
        return;
    installFactory();
    // Any widget inside the window will do, as the mark goes on its top-level window.
    QWidget *top = window->window();
    top->setProperty(kHostProperty, true);
    // A reader that asked before the window became the root holds Qt's interface of it: that
    // one goes, and the next question gets this one.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(top);
        made && !dynamic_cast<HostWindow *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

// True when the widget is visible and no modal layer of its window lies over it.
bool isUncovered(const QWidget *widget)
{
    if (!widget || !widget->isVisible())
        return false;
    const OverlayLayer *layer = OverlayLayer::topModal(widget->window());
    // The layer is compared separately because isAncestorOf() doesn't count a widget as its own
    // ancestor.
    return !layer || layer == widget || layer->isAncestorOf(widget);
}

} // namespace qv
