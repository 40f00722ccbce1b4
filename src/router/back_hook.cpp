/*
 * Keeps the back decisions of screens as child objects of their widgets and asks them one after
 * another. Answers are awaited, so a widget, its hook or the page can be destroyed between two
 * steps; weak pointers and a copied decision carry each request across those gaps.
 */
#include "router/back_hook.h"

#include "framework/app_exit.h"
#include "framework/ui/dialogs.h"
#include "i18n/localization.h"
#include "router/navigator.h"

#include <QWidget>

namespace qv {

BackHook::BackHook(QWidget *widget, Decide decide) : QObject(widget), m_decide(std::move(decide))
{
    setObjectName(QStringLiteral("backHook"));
}

BackHook *BackHook::install(QWidget *widget, Decide decide)
{
    // A null argument changes nothing: a hook already on the widget stays in place.
    if (!widget || !decide)
        return nullptr;
    // A request under way keeps its own copy of the old decision.
    qDeleteAll(widget->findChildren<BackHook *>(QString(), Qt::FindDirectChildrenOnly));
    return new BackHook(widget, std::move(decide));
}

QList<BackHook *> BackHook::hooksOf(QWidget *page, const Navigator *navigator)
{
    QList<BackHook *> hooks;
    if (!page)
        return hooks;
    // The search goes through the whole widget tree below page, including any nested navigator, so
    // each hook is kept only if the nearest navigator of its owner is the one asked about.
    for (BackHook *h : page->findChildren<BackHook *>()) {
        auto *owner = qobject_cast<QWidget *>(h->parent());
        if (owner && Navigator::of(owner) == navigator)
            hooks << h;
    }
    return hooks;
}

bool BackHook::has(QWidget *page, const Navigator *navigator)
{
    return !hooksOf(page, navigator).isEmpty();
}

QCoro::Task<bool> BackHook::allows(QPointer<QWidget> page, QPointer<Navigator> navigator)
{
    // Collected before the first wait: a hook deleted while another answers turns null and is
    // skipped, and one installed meanwhile is not asked.
    QList<QPointer<BackHook>> hooks;
    for (BackHook *h : hooksOf(page, navigator))
        hooks << QPointer<BackHook>(h);
    for (const QPointer<BackHook> &hook : hooks) {
        if (!hook)
            continue;
        // Pressing Escape again while a dialog is up ends here, so no second dialog opens.
        if (hook->m_asking)
            co_return false;
        // The copy keeps a coroutine lambda's captures alive until its task ends.
        Decide decide = hook->m_decide;
        hook->m_asking = true;
        QCoro::Task<bool> asked = decide();
        const bool allowed = co_await std::move(asked);
        if (hook)
            hook->m_asking = false;
        if (!allowed)
            co_return false;
    }
    co_return true;
}

BackHook::Decide BackHook::confirmExit(QWidget *context)
{
    // Held weakly because the hook's request may outlive the page; askToExit() then refuses
    // without a dialog.
    return [context = QPointer<QWidget>(context)] { return askToExit(context); };
}

QCoro::Task<bool> BackHook::askToExit(QPointer<QWidget> context)
{
    if (!context)
        co_return false;
    DialogOptions options;
    options.title = Localization::i18n(QStringLiteral("Quorvane"));
    options.message = Localization::i18n(QStringLiteral("确定要离开吗?"));
    options.okLabel = Localization::i18n(QStringLiteral("确定"));
    options.cancelLabel = Localization::i18n(QStringLiteral("cancel"));
    // Named, not a temporary inside co_await (GCC 12 may destroy those twice).
    QCoro::Task<OkCancelResult> asking = showOkCancelAlertDialog(context, std::move(options));
    const OkCancelResult answer = co_await std::move(asking);
    if (answer == OkCancelResult::ok)
        AppExit::quit(0);
    co_return false;
}

} // namespace qv
