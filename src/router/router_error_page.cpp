#include "router/router_error_page.h"

#include "i18n/localization.h"
#include "i18n/my_i18n.h"
#include "ui/header/default_appbar.h"

#include <QVBoxLayout>

namespace qv {

RouterErrorPage::RouterErrorPage(RouteState state, GoRouter *router, QWidget *parent)
    : QWidget(parent), m_state(std::move(state)), m_router(router)
{
    setObjectName(QStringLiteral("RouterErrorPage"));
    auto *column = new QVBoxLayout(this);
    m_column = column;
    column->addStretch(1);
    m_message = new QLabel(this);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText); // the path comes from a link
    column->addWidget(m_message);
    column->addSpacing(10);
    m_countdown = new QLabel(this);
    m_countdown->setAlignment(Qt::AlignCenter);
    column->addWidget(m_countdown);
    column->addStretch(1);
    updateHeader();
    updateTexts();
    connect(&MyI18n::translations(), &Translations::changed, this, [this] {
        updateHeader();
        updateTexts();
    });
    m_timer = Platform<Clock>::get().periodic(std::chrono::seconds(1), [this] { tick(); });
}

RouterErrorPage::~RouterErrorPage()
{
    if (m_timer)
        m_timer->cancel();
}

QString RouterErrorPage::titleText() const
{
    auto *title = m_header ? m_header->findChild<QWidget *>(QStringLiteral("title")) : nullptr;
    return title ? title->accessibleName() : QString();
}

void RouterErrorPage::tick()
{
    --m_remaining;
    if (m_remaining >= 0) {
        updateTexts();
        return;
    }
    m_timer->cancel();
    if (m_router && m_router->canPop()) {
        m_router->pop();
        return;
    }
    // Nothing to return to: a countdown below zero would promise a return that never comes.
    m_remaining = 0;
    m_countdown->hide();
}

void RouterErrorPage::updateHeader()
{
    // The shared header translates at creation: a new language gets a new header.
    AppbarOptions options;
    options.isNeedBack = true;
    options.backCall = [this] {
        if (m_router && m_router->canPop())
            m_router->pop();
    };
    QWidget *header = defaultAppbar(this, QStringLiteral("未知路线错误"), std::move(options));
    if (m_header) {
        delete m_column->replaceWidget(m_header, header); // the layout hands back the old item
        delete m_header;
    } else {
        m_column->insertWidget(0, header);
    }
    m_header = header;
}

void RouterErrorPage::updateTexts()
{
    m_message->setText(Localization::fill(Localization::i18n(QStringLiteral("当前%s出现未知错误")), {m_state.path}));
    // The countdown line stays as it is in every language.
    m_countdown->setText(QStringLiteral("应用将在") + QString::number(m_remaining) + QStringLiteral("秒后自动返回"));
}

} // namespace qv
