/*
 * Turns a location into pages on up to two navigators, the root and the shell's content area. A
 * location is parsed, redirected and matched to a chain of route nodes; go() replaces the pages of
 * the navigators with that chain, while push() adds just its last page. The list of shown pages
 * mirrors what the navigators hold, and its last entry is the current location, so each navigation
 * and each pop must update it. Back requests go to the innermost navigator first and fall back to
 * the root.
 */
#include "router/go_router.h"

#include "router/back_hook.h"
#include "router/router_error_page.h"

#include <QUrl>
#include <QUrlQuery>

namespace qv {

namespace {

// A path with a leading slash is absolute and ignores its parent. "file" gives "/file" under "/",
// and "a" gives "/file/a" under "/file", with no doubled slash.
QString join(const QString &parent, const QString &path)
{
    if (path.startsWith(QLatin1Char('/')) || parent.isEmpty())
        return path;
    if (parent.endsWith(QLatin1Char('/')))
        return parent + path;
    return parent + QLatin1Char('/') + path;
}

} // namespace

int RouteState::queryInt(const QString &name, int fallback) const
{
    // A missing parameter reads as an empty string, which fails to convert just as "12abc" does,
    // so both give the fallback.
    bool ok = false;
    const int v = queryParameters.value(name).toInt(&ok);
    return ok ? v : fallback;
}

bool RouteState::queryBool(const QString &name, bool fallback) const
{
    const QString v = queryParameters.value(name);
    if (v == QLatin1String("true"))
        return true;
    if (v == QLatin1String("false"))
        return false;
    // Only the exact lower-case words count; "1" or "True" gives the fallback.
    return fallback;
}

RouteNode RouteNode::go(QString path, RouteBuilder builder, std::vector<RouteNode> routes, PageTransition transition,
                        std::shared_ptr<NavigatorKey> parentNavigatorKey)
{
    RouteNode n;
    n.path = std::move(path);
    n.builder = std::move(builder);
    n.routes = std::move(routes);
    n.transition = transition;
    n.parentNavigatorKey = std::move(parentNavigatorKey);
    return n;
}

RouteNode RouteNode::shell(std::shared_ptr<NavigatorKey> navigatorKey, ShellBuilder builder,
                           std::vector<RouteNode> routes, PageTransition transition)
{
    RouteNode n;
    n.kind = Kind::shell;
    n.navigatorKey = std::move(navigatorKey);
    n.shellBuilder = std::move(builder);
    n.routes = std::move(routes);
    n.transition = transition;
    return n;
}

GoRouter::GoRouter(RouterConfig config, QObject *parent) : QObject(parent), m_config(std::move(config))
{
    if (!m_config.navigatorKey)
        m_config.navigatorKey = std::make_shared<NavigatorKey>(QStringLiteral("root"));
}

GoRouter::~GoRouter()
{
    // The view is ours until a window takes it in.
    if (m_root && !m_root->parent())
        delete m_root.data();
}

Navigator *GoRouter::view()
{
    if (!m_root) {
        m_root = new Navigator(m_config.navigatorKey);
        // m_root has to be set before this call: go() calls view() itself, and with no navigator
        // yet the two would call each other without end.
        go(m_config.initialLocation);
    }
    return m_root;
}

RouteState GoRouter::parse(const QString &location, std::any extra)
{
    RouteState s;
    s.location = location;
    const QUrl url(location);
    s.path = url.path(QUrl::FullyDecoded);
    if (s.path.isEmpty())
        s.path = QStringLiteral("/");
    // A trailing slash is dropped so that "/file/" finds the route "/file"; the root "/" itself is
    // kept. s.location keeps the text as given.
    if (s.path.size() > 1 && s.path.endsWith(QLatin1Char('/')))
        s.path.chop(1);
    const QUrlQuery query(url);
    // For a repeated key the first value wins: "?a=1&a=2" gives "1".
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        if (!s.queryParameters.contains(key))
            s.queryParameters.insert(key, value);
    s.extra = std::move(extra);
    return s;
}

RouteState GoRouter::resolve(const QString &location, std::any extra) const
{
    RouteState s = parse(location, std::move(extra));
    if (!m_config.redirect)
        return s;
    // A redirect to the location already held counts as settled. With a limit of 5, the passes
    // with hops 0 to 4 follow a redirect, and the pass with hops 5 reports an error if one is
    // still asked for.
    for (int hops = 0;; ++hops) {
        const std::optional<QString> next = m_config.redirect(s);
        if (!next || *next == s.location)
            return s;
        if (hops >= m_config.redirectLimit) {
            s.error = QStringLiteral("too many redirects");
            return s;
        }
        // The extra object moves on to the new location, so the page finally reached still
        // receives it.
        s = parse(*next, std::move(s.extra));
    }
}

// Depth-first and first match wins, so the order of siblings matters. chain gets the nodes from
// the outside in and, on failure, is left as it was: "/file" may give the shell, "/" and "/file".
bool GoRouter::match(const std::vector<RouteNode> &nodes, const QString &parent, const QString &path,
                     std::vector<Match> &chain) const
{
    for (const RouteNode &node : nodes) {
        if (node.kind == RouteNode::Kind::shell) {
            // A shell has no path of its own: its children are matched against the same parent,
            // and it stays in the chain only if one of them fits.
            chain.push_back({&node, parent});
            if (match(node.routes, parent, path, chain))
                return true;
            chain.pop_back();
            continue;
        }
        const QString full = join(parent, node.path);
        if (full == path) {
            chain.push_back({&node, full});
            return true;
        }
        // The closing slash keeps "/file" from claiming "/fileinfo". "/" already ends in one and
        // is a prefix of every absolute path, so when its children do not fit, the search goes on
        // with its siblings.
        const QString prefix = full.endsWith(QLatin1Char('/')) ? full : full + QLatin1Char('/');
        if (path.startsWith(prefix)) {
            chain.push_back({&node, full});
            if (match(node.routes, full, path, chain))
                return true;
            chain.pop_back();
        }
    }
    return false;
}

QWidget *GoRouter::buildPage(const RouteNode &node, const RouteState &state)
{
    // No builder at all is valid. A builder that returns null is different: callers treat that as
    // an error.
    if (!node.builder)
        return new QWidget; // a route without a screen of its own leaves its area empty
    return node.builder(state);
}

QWidget *GoRouter::errorPage(RouteState state)
{
    if (m_config.errorBuilder)
        return m_config.errorBuilder(state, *this);
    return new RouterErrorPage(std::move(state), this);
}

void GoRouter::go(const QString &location, std::any extra)
{
    view();
    RouteState s = resolve(location, std::move(extra));
    std::vector<Match> chain;
    if (s.error.isEmpty() && !match(m_config.routes, QString(), s.path, chain))
        s.error = QStringLiteral("no route for ") + s.path;

    std::vector<Shown> next;
    std::vector<QWidget *> rootPages;
    std::vector<QWidget *> shellPages;
    std::vector<QWidget *> made;
    QPointer<QWidget> shellFrame;
    QPointer<Navigator> shellNavigator;
    const RouteNode *shellNode = nullptr;
    // Each navigator comes in as the route of its own top page says: the shell's frame on the root
    // keeps the shell's transition whatever its content's routes ask.
    PageTransition rootTransition = PageTransition::standard;
    PageTransition shellTransition = PageTransition::standard;

    if (s.error.isEmpty()) {
        for (std::size_t i = 0; i < chain.size(); ++i) {
            const Match &m = chain[i];
            const bool last = i + 1 == chain.size();
            if (m.node->kind == RouteNode::Kind::shell) {
                shellNode = m.node;
                // The same shell still alive is reused, so moving between its screens keeps the
                // frame and its state.
                if (m_shellNode == m.node && m_shellFrame && m_shellNavigator) {
                    shellFrame = m_shellFrame;
                    shellNavigator = m_shellNavigator;
                } else {
                    shellNavigator = new Navigator(m.node->navigatorKey);
                    shellFrame = m.node->shellBuilder(shellNavigator);
                    made.push_back(shellFrame);
                }
                rootPages.push_back(shellFrame);
                rootTransition = m.node->transition;
                continue;
            }
            RouteState st = s;
            st.matchedLocation = m.fullPath;
            if (!last) {
                // A page below the top stands for its own location once the pages above it pop.
                st.location = m.fullPath;
                st.queryParameters.clear();
            }
            // Below a shell a page goes to the content area unless its node names the root's key;
            // then it lies over the whole frame.
            const bool onRoot =
                !shellNavigator || (m.node->parentNavigatorKey && m.node->parentNavigatorKey == m_config.navigatorKey);
            Navigator *target = onRoot ? m_root.data() : shellNavigator.data();
            QWidget *page = nullptr;
            // The top page is always built anew, so it sees the new query and extra. Pages below
            // it are reused if node, path and navigator agree: going from "/" to "/file" keeps the
            // existing "/" page.
            if (!last)
                for (const Shown &old : m_shown)
                    if (old.node == m.node && old.fullPath == m.fullPath && old.page && old.navigator == target)
                        page = old.page;
            if (!page) {
                page = buildPage(*m.node, st);
                if (!page) {
                    s.error = QStringLiteral("the route was reached without what its screen needs");
                    break;
                }
                made.push_back(page);
            }
            (onRoot ? rootPages : shellPages).push_back(page);
            next.push_back({st, m.fullPath, m.node, page, target});
            (onRoot ? rootTransition : shellTransition) = m.node->transition;
        }
    }

    if (!s.error.isEmpty()) {
        // No navigator has taken these pages yet, so they are freed here. Reused pages are not in
        // made and stay untouched, and a new frame is deleted once, after the loop.
        for (QWidget *w : made)
            if (w && w != shellFrame)
                delete w;
        if (shellFrame && shellFrame != m_shellFrame)
            delete shellFrame;
        QWidget *page = errorPage(s);
        if (shellShown()) {
            // The frame stays: the error fills the shell's content area only.
            m_shown = {Shown{s, QString(), nullptr, page, m_shellNavigator}};
            m_shellNavigator->setPages({page}, PageTransition::none);
            Q_EMIT locationChanged(this->location());
            return;
        }
        m_shown = {Shown{s, QString(), nullptr, page, m_root}};
        m_shellFrame = nullptr;
        m_shellNavigator = nullptr;
        m_shellNode = nullptr;
        m_root->setPages({page});
        Q_EMIT locationChanged(this->location());
        return;
    }

    m_shown = std::move(next);
    m_shellFrame = shellFrame;
    m_shellNavigator = shellNavigator;
    m_shellNode = shellNode;
    if (m_shellNavigator) {
        // Qt would deliver the signal once per connection, and a reused navigator is already
        // connected from the previous go(), so the old connection is removed first.
        disconnect(m_shellNavigator, &Navigator::poppedRoutedPage, this, nullptr);
        connect(m_shellNavigator, &Navigator::poppedRoutedPage, this, &GoRouter::onPopped);
        m_shellNavigator->setPages(shellPages, shellTransition);
    }
    disconnect(m_root, &Navigator::poppedRoutedPage, this, nullptr);
    connect(m_root, &Navigator::poppedRoutedPage, this, &GoRouter::onPopped);
    m_root->setPages(rootPages, rootTransition);
    Q_EMIT locationChanged(this->location());
}

QCoro::Task<std::any> GoRouter::push(const QString &location, std::any extra)
{
    view();
    RouteState s = resolve(location, std::move(extra));
    std::vector<Match> chain;
    if (s.error.isEmpty() && !match(m_config.routes, QString(), s.path, chain))
        s.error = QStringLiteral("no route for ") + s.path;

    Navigator *target = m_root;
    QWidget *page = nullptr;
    const RouteNode *node = nullptr;
    QString fullPath;
    if (s.error.isEmpty()) {
        // The last node is a page, never a shell, because a shell stays in the chain only together
        // with a matching child.
        const Match &m = chain.back();
        node = m.node;
        fullPath = m.fullPath;
        s.matchedLocation = m.fullPath;
        const RouteNode *shellNode = nullptr;
        for (const Match &c : chain)
            if (c.node->kind == RouteNode::Kind::shell)
                shellNode = c.node;
        const bool onRoot = m.node->parentNavigatorKey && m.node->parentNavigatorKey == m_config.navigatorKey;
        if (shellNode && !onRoot) {
            if (shellNode != m_shellNode || !m_shellNavigator) {
                // The shell is not shown: going there builds it with the page in it.
                go(location, std::move(s.extra));
                // The pushing caller gets an empty result at once here, not the page's own result.
                co_return std::any();
            }
            target = m_shellNavigator;
        }
        page = buildPage(*m.node, s);
        if (!page)
            s.error = QStringLiteral("the route was reached without what its screen needs");
    }
    if (!page) {
        target = shellShown() ? m_shellNavigator.data() : m_root.data();
        page = errorPage(s);
    }
    // Recorded before the wait, so location() already names the new page while it is up. A page
    // for an error has a null node. No member is used after the wait, since the router could be
    // gone by then.
    m_shown.push_back({s, fullPath, node, page, target});
    Q_EMIT locationChanged(this->location());
    co_return co_await target->pushRouted(page, node ? node->transition : PageTransition::standard);
}

bool GoRouter::shellShown() const
{
    return m_shellNavigator && m_shellFrame && m_root && m_root->top() == m_shellFrame;
}

Navigator *GoRouter::innermost() const
{
    // A page on the root above the frame makes the root innermost, even though the shell's
    // navigator still exists below it.
    if (m_shellNavigator && m_root && m_root->top() == m_shellFrame)
        return m_shellNavigator;
    return m_root;
}

bool GoRouter::canPop() const
{
    Navigator *n = innermost();
    if (!n)
        return false;
    return n->canPop() || (n != m_root && m_root->canPop());
}

void GoRouter::pop(std::any result)
{
    Navigator *n = innermost();
    if (!n)
        return;
    // The content area goes first; the root pops only when the content area has nothing to give
    // up.
    if (n->canPop())
        n->pop(std::move(result));
    else if (n != m_root && m_root->canPop())
        m_root->pop(std::move(result));
}

QCoro::Task<bool> GoRouter::maybePop()
{
    // Checked by hand: the caller gets its answer (false) when the router is gone.
    QPointer<GoRouter> self(this);
    QPointer<Navigator> inner = innermost();
    QPointer<Navigator> navigator = inner;
    if (!navigator)
        co_return false;
    QPointer<QWidget> page = navigator->top();
    // Without this step a hook on the frame would not be asked while the content area shows its
    // last page. takesBackRequest() follows the same order, so change both together.
    if (navigator != m_root && !navigator->canPop() && !BackHook::has(page, navigator)) {
        // The content area cannot take it: the frame of the shell (its rail) answers.
        navigator = m_root;
        page = m_root->top();
    }
    QCoro::Task<bool> asking = BackHook::allows(page, navigator); // named: no temporaries inside co_await (GCC 12)
    const bool allowed = co_await std::move(asking);
    // The answer was about that screen: when another has come up meanwhile, nothing pops.
    if (!allowed || !self || !navigator || innermost() != inner || navigator->top() != page || !canPop())
        co_return false;
    // Reached only if the same page is still on top and something can pop. A hook that allows the
    // request on the window's first page therefore gives false.
    pop();
    co_return true;
}

bool GoRouter::takesBackRequest() const
{
    Navigator *n = innermost();
    return n && (canPop() || BackHook::has(n->top(), n) || (n != m_root && BackHook::has(m_root->top(), m_root)));
}

void GoRouter::onPopped(QWidget *page)
{
    // Records of pages destroyed in other ways are swept out too. After popping the top of "/" and
    // "/file", the location becomes "/".
    std::erase_if(m_shown, [page](const Shown &s) { return s.page == page || !s.page; });
    Q_EMIT locationChanged(this->location());
}

QString GoRouter::location() const
{
    return m_shown.empty() ? QString() : m_shown.back().state.location;
}

const RouteState &GoRouter::state() const
{
    // A static empty state lets a reference be returned before anything is shown. Otherwise the
    // reference points into m_shown and is good only until the next navigation or pop.
    static const RouteState none;
    return m_shown.empty() ? none : m_shown.back().state;
}

} // namespace qv
