/*
 * Runs a menu and a confirmation dialog as coroutines that end with the user's choice. A menu can
 * end by an action or by hiding, so both signals go into one small answer object, which passes on
 * the first and drops the rest. The coroutine waits for that object's signal and then has the menu
 * deleted.
 */
#include "framework/ui/pop_menu.h"

#include "i18n/localization.h"

#include <QAction>
#include <QColor>
#include <QPalette>
#include <QFontMetrics>
#include <QMenu>
#include <QPointer>

#include <QCoro/QCoroSignal>

namespace qv {

namespace {
QPointer<QMenu> g_openMenu;

class MenuAnswer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void finish(std::optional<int> index)
    {
        // After a choice the dismissal queued by the hiding menu still arrives; it is dropped
        // here.
        if (m_done)
            return;
        m_done = true;
        Q_EMIT done(index);
    }
Q_SIGNALS:
    void done(std::optional<int> index);

private:
    bool m_done = false;
};
// White with a light blue hover on a light palette; the palette's own surface, text and a tint of
// its highlight on a dark one (the menu is made at each opening, so it follows the mode in force).
QString menuStyle(const QPalette &palette)
{
    // Lightness runs from 0 to 255: a white base has 255 and takes the light style, #202020 has 32
    // and takes the dark one.
    const QColor surface = palette.color(QPalette::Base);
    if (surface.lightness() >= 128)
        return QStringLiteral(
            "QMenu { background: white; border: 1px solid #8cc8ff; border-radius: 4px; padding: 4px 0; }"
            "QMenu::item { height: 48px; padding: 0 24px; font-size: 14px; }"
            "QMenu::item:selected { background: #e8f3ff; color: black; }");
    const QColor text = palette.color(QPalette::Text);
    const QColor tint = palette.color(QPalette::Highlight);
    // The first arg() call fills %1 to %3 in one pass, both places of %2 included; the later ones
    // each fill the lowest number left, so their order must stay red, green, blue.
    return QStringLiteral(
               "QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: 4px; padding: 4px 0; }"
               "QMenu::item { height: 48px; padding: 0 24px; font-size: 14px; }"
               "QMenu::item:selected { background: rgba(%4, %5, %6, 70); color: %2; }")
        .arg(surface.name(), text.name(), tint.name())
        .arg(tint.red())
        .arg(tint.green())
        .arg(tint.blue());
}

} // namespace

QMenu *openIntPopmenu()
{
    return g_openMenu.data();
}

QCoro::Task<std::optional<int>> showIntPopmenu(QWidget *anchor, QWidget *menuContext, QStringList texts,
                                               std::optional<QPointF> setOffset)
{
    QWidget *window = hostWindowFor(menuContext ? menuContext : anchor);
    auto *menu = new QMenu(window);
    menu->setObjectName(QStringLiteral("intPopmenu"));
    menu->setStyleSheet(menuStyle(menu->palette()));
    const QFontMetrics fm(menu->font());
    for (int i = 0; i < texts.size(); ++i) {
        // Translated first, then cut, so the limit of 320 pixels applies to the text the user
        // sees.
        QAction *a = menu->addAction(fm.elidedText(Localization::i18n(texts[i]), Qt::ElideRight, 320));
        // The index travels with the action, so equal or shortened texts still give the right
        // answer.
        a->setData(i);
    }
    QPoint at = anchor ? anchor->mapToGlobal(QPoint(0, 0)) : QCursor::pos();
    // The offset is subtracted: (0, -10) opens the menu 10 pixels lower.
    if (setOffset)
        at -= setOffset->toPoint();
    // A child of the menu, so it goes when the menu goes, and calls still queued on it are
    // dropped.
    auto *answer = new MenuAnswer(menu);
    // The menu hides before it reports the chosen action, so "dismissed" is decided a turn later.
    QObject::connect(menu, &QMenu::triggered, answer, [answer](QAction *a) { answer->finish(a->data().toInt()); });
    QObject::connect(menu, &QMenu::aboutToHide, answer, [answer] {
        QMetaObject::invokeMethod(
            answer, [answer] { answer->finish(std::nullopt); }, Qt::QueuedConnection);
    });
    g_openMenu = menu;
    // popup() returns at once, and the answer comes from later events, after the await below has
    // connected.
    menu->popup(at);
    const std::optional<int> chosen = co_await qCoro(answer, &MenuAnswer::done);
    // The coroutine can resume inside a signal of the menu's own child, so the menu must outlive
    // this call.
    menu->deleteLater();
    co_return chosen;
}

QCoro::Task<std::optional<ClearCacheAction>> showBottomClearCacheDialog(QWidget *context)
{
    // Built once; translated each time it is shown.
    static const QList<QPair<ClearCacheAction, QString>> _listAction{
        {ClearCacheAction::bxbp, QStringLiteral("clearCacheWhileDownloadingAndPlaying")}};
    QList<ChoiceAction> actions;
    // The enum's number serves as the choice's key; the cast at the end turns it back.
    for (const auto &a : _listAction)
        actions << ChoiceAction{int(a.first), Localization::i18n(a.second)};
    DialogOptions options;
    options.title = Localization::i18n(QStringLiteral("cleanType"));
    options.okLabel = Localization::i18n(QStringLiteral("ok"));
    options.cancelLabel = Localization::i18n(QStringLiteral("cancel"));
    const std::optional<int> key = co_await showConfirmationDialog(context, options, actions);
    if (!key)
        co_return std::nullopt;
    co_return static_cast<ClearCacheAction>(*key);
}

} // namespace qv

#include "pop_menu.moc"
