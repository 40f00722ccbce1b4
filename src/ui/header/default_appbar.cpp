/*
 * Builds page headers and the widget that fades between two of them. defaultAppbar() lays out the
 * back button, title and actions in one row, and its button ends in appbarPop() unless the caller
 * gave a back action. CrossFadeHeader keeps both headers stacked and sets their look in apply(),
 * called directly by setHeaders() and by the animation on its steps, so setHeaders() has to come
 * before a fade. A page can compare appbarLookKey() between builds and hand a newly made header to
 * setTopAppbar(), which swaps it in.
 */
#include "ui/header/default_appbar.h"

#include "framework/state.h"
#include "framework/ui/theme_look.h"
#include "i18n/localization.h"
#include "i18n/my_i18n.h"
#include "router/app_router.h"
#include "router/navigator.h"
#include "widget/marquee_label.h"
#include "widget/svg_widget.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qv {

void appbarPop(QWidget *context)
{
    // Used both when the router can't pop and when it throws; with no navigator around context it
    // does nothing.
    auto popNavigator = [context] {
        if (auto *nav = Navigator::of(context))
            nav->pop();
    };
    try {
        auto *container = ProviderContainer::global();
        if (container && container->exists(rootRouter)) {
            const auto router = container->read(rootRouter);
            if (router && router->canPop()) {
                router->pop();
                return;
            }
        }
        popNavigator();
    } catch (...) {
        popNavigator();
    }
}

namespace {

// The back arrow drawn in the palette's text colour, redrawn when the palette changes (a
// light/dark change from the desktop rebuilds no page, it only swaps the application palette).
class BackButton : public QToolButton
{
public:
    BackButton(bool dark, QWidget *parent) : QToolButton(parent) { paintArrow(dark); }

protected:
    void changeEvent(QEvent *event) override
    {
        QToolButton::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            paintArrow(isDarkPalette(this));
    }

private:
    void paintArrow(bool dark)
    {
        // Rendered for the screen's pixel ratio: at a ratio of 2, a plain 24 x 24 image would look
        // blurred.
        setIcon(QIcon(SvgWidget::render(QStringLiteral("assets/svg/back.svg"), QSize(24, 24),
                                        dark ? Qt::white : Qt::black, devicePixelRatioF())));
    }
};

// Keeps the whole title in m_full, because text() holds the cut one: cutting that again after the
// label grew could not bring the lost end back.
class TitleElided : public QLabel
{
public:
    using QLabel::QLabel;
    void setFullText(const QString &text)
    {
        m_full = text;
        setAccessibleName(text);
        elide();
    }
    // A minimum width of 0 lets the row shrink below the title now shown, which then gets cut
    // further.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    // The margins can exceed the width: a label 5 wide with the left margin of 8 has a contents
    // width of -3, taken as 0.
    void elide() { setText(fontMetrics().elidedText(m_full, Qt::ElideRight, qMax(0, contentsRect().width()))); }
    QString m_full;
};

} // namespace

QWidget *defaultAppbar(QWidget *context, const QString &title, AppbarOptions options)
{
    auto *bar = new QWidget(context);
    bar->setObjectName(QStringLiteral("defaultAppbar"));
    bar->setFixedHeight(60);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(5, 5, 5, 5);
    row->setSpacing(0);

    if (options.isNeedBack) {
        auto *back = new BackButton(isDarkPalette(context ? context : bar), bar);
        back->setObjectName(QStringLiteral("back"));
        back->setAccessibleName(Localization::i18n(QStringLiteral("返回")));
        back->setToolTip(back->accessibleName());
        back->setAutoRaise(true);
        back->setIconSize(QSize(24, 24));
        // The lambda copies backCall, as options ends with this call while the button lives on.
        // The pop starts from bar, so the navigator is looked up from where the header sits.
        QObject::connect(back, &QToolButton::clicked, bar, [bar, backCall = options.backCall] {
            if (backCall)
                backCall();
            else
                appbarPop(bar);
        });
        row->addWidget(back);
    }

    QFont font = bar->font();
    font.setPixelSize(ThemeLook::largeTitlePixelSize());
    // Counts bytes of the untranslated title, not characters: a Chinese character usually takes 3,
    // so ten of them (30 bytes) get the bold label and eleven the scrolling one.
    if (title.toUtf8().size() <= kAppbarTitleMaxBytes) {
        auto *label = new TitleElided(bar);
        label->setObjectName(QStringLiteral("title"));
        label->setTextFormat(Qt::PlainText);
        font.setBold(true);
        label->setFont(font);
        label->setContentsMargins(8, 0, 0, 0);
        // The layout ignores the text's own width, so the label gets what the button and the
        // actions leave over.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setFullText(options.titleAsWritten ? title : Localization::i18n(title));
        row->addWidget(label, 1);
    } else {
        // Long titles are names (of folders, albums, families), shown as they are.
        auto *marquee = new MarqueeLabel(title, bar);
        marquee->setObjectName(QStringLiteral("title"));
        marquee->setFont(font);
        row->addWidget(marquee, 1);
    }

    if (!options.actions.isEmpty()) {
        auto *actions = new QWidget(bar);
        actions->setObjectName(QStringLiteral("actions"));
        auto *actionRow = new QHBoxLayout(actions);
        actionRow->setContentsMargins(0, 0, 0, 0);
        // Adding an action here makes it a child of the actions widget, so it is destroyed with
        // the header.
        for (QWidget *w : options.actions)
            actionRow->addWidget(w);
        row->addWidget(actions, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    return bar;
}

CrossFadeHeader::CrossFadeHeader(QWidget *parent) : QWidget(parent), m_animation(new QVariantAnimation(this))
{
    auto *stack = new QStackedLayout(this);
    // Both headers must be visible at once during a fade; the default mode would show just the
    // current one.
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->setContentsMargins(0, 0, 0, 0);
    m_animation->setDuration(kFadeMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { apply(v.toDouble()); });
}

void CrossFadeHeader::setHeaders(QWidget *normal, QWidget *selection, bool showSelection)
{
    auto *stack = static_cast<QStackedLayout *>(layout());
    for (QWidget *old : {m_normal, m_selection})
        if (old)
            old->deleteLater();
    m_normal = normal;
    m_selection = selection;
    m_normalFade = nullptr; // went with the old headers
    m_selectionFade = nullptr;
    stack->addWidget(normal);
    stack->addWidget(selection);
    m_showSelection = showSelection;
    // A fade still running would otherwise go on and overwrite the state applied next.
    m_animation->stop();
    apply(showSelection ? 1.0 : 0.0);
}

void CrossFadeHeader::setShowSelection(bool on)
{
    if (on == m_showSelection || !m_normal)
        return;
    m_showSelection = on;
    // Read before stop(), while the animation still counts as running. A fade turned round at 0.3
    // goes from 0.3 back to 0.0 without a jump; from rest it starts at the end opposite to the
    // target.
    const double from =
        m_animation->state() == QAbstractAnimation::Running ? m_animation->currentValue().toDouble() : (on ? 0.0 : 1.0);
    m_animation->stop();
    m_animation->setStartValue(from);
    m_animation->setEndValue(on ? 1.0 : 0.0);
    m_animation->start();
}

void CrossFadeHeader::apply(double t)
{
    // Opacity effects only while the headers fade: at rest a header paints directly, as an
    // effect would render it offscreen again on each of its repaints.
    if (t > 0.0 && t < 1.0) {
        // Both effects are made and dropped together, so testing one pointer is enough. At t =
        // 0.25 the normal header has opacity 0.75 and the selection header 0.25.
        if (!m_normalFade) {
            m_normalFade = new QGraphicsOpacityEffect(m_normal);
            m_normal->setGraphicsEffect(m_normalFade);
            m_selectionFade = new QGraphicsOpacityEffect(m_selection);
            m_selection->setGraphicsEffect(m_selectionFade);
        }
        m_normalFade->setOpacity(1.0 - t);
        m_selectionFade->setOpacity(t);
    } else if (m_normalFade) {
        m_normal->setGraphicsEffect(nullptr); // deletes the effect
        m_selection->setGraphicsEffect(nullptr);
        m_normalFade = nullptr;
        m_selectionFade = nullptr;
    }
    // Only the header fading in (or shown) takes clicks.
    m_normal->setVisible(t < 1.0);
    // Between the ends both are visible, and the raise decides which lies on top: the selection
    // header from 0.5 on, the normal one below that.
    m_selection->setVisible(t > 0.0);
    (t >= 0.5 ? m_selection : m_normal)->raise();
}

CrossFadeHeader *defaultMultipleSelectionAppBar(BuildContext &context, const StateSlot<bool> &slot,
                                                const std::function<QWidget *()> &normal,
                                                const std::function<QWidget *()> &selection, const QString &key)
{
    auto *header = context.child<CrossFadeHeader>(
        key, nullptr, [&](CrossFadeHeader *h) { h->setHeaders(normal(), selection(), slot.value()); });
    // Does nothing on the build that made the header, as setHeaders() already took the same value;
    // later builds start the fade here.
    header->setShowSelection(slot.value());
    return header;
}

CrossFadeHeader *defaultLinkedloudListAppBar(bool flag, QWidget *normal, QWidget *selection, QWidget *parent)
{
    auto *header = new CrossFadeHeader(parent);
    header->setHeaders(normal, selection, flag);
    return header;
}

QToolButton *appbarAction(QWidget *parent, const QString &objectName, const QString &iconAsset, const QString &label)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(objectName);
    setThemedIcon(b, iconAsset, QSize(24, 24));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setAccessibleName(label);
    b->setToolTip(label);
    return b;
}

QString appbarLookKey(const QWidget *page)
{
    // Lightness runs from 0 to 255, and 128 already counts as light: locale "en" on a white window
    // gives "en:light".
    return MyI18n::translations().locale()
        + (page->palette().color(QPalette::Window).lightness() < 128 ? QStringLiteral(":dark")
                                                                     : QStringLiteral(":light"));
}

void setTopAppbar(QWidget *page, QWidget *header, const QString &name)
{
    // The cast is unchecked: the page must already have a QVBoxLayout as its layout.
    auto *column = static_cast<QVBoxLayout *>(page->layout());
    if (auto *old = page->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly)) {
        // The old header stays a child until the event loop deletes it; without its name, a second
        // call before then can't find it in place of the new one.
        old->setObjectName(QString());
        delete column->replaceWidget(old, header); // the layout hands back the old item
        old->deleteLater();
    } else {
        column->insertWidget(0, header);
    }
    header->setObjectName(name);
}

} // namespace qv
