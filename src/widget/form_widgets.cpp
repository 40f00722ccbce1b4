/*
 * Draws a switch, runs the countdown button for verification codes and keeps the agreement row in
 * step with the stored preference. The button's press runs as a coroutine that asks the callback
 * before counting starts; a timer that never pauses then drives tick(), and refresh() turns the
 * state into text, accessible description and opacity. In the agreement row both the box and a
 * click on the row end in setAgreed(), which updates the box, stores the choice and emits the
 * signal. Colours written into style sheets are fixed values, so they are rebuilt when the palette
 * or theme changes.
 */
#include "widget/form_widgets.h"

#include "databases/settings.h"
#include "framework/async.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/theme_look.h"
#include "i18n/localization.h"
#include "platform/desktop_services.h"
#include "theme/theme_apply.h"
#include "widget/svg_widget.h"

#include <QCheckBox>
#include <QStyle>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace qv {

void SwitchBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = ThemeApply::current().colorScheme.primary().toQColor();
    const QColor outline = palette().color(QPalette::Mid);
    QColor track = isChecked() ? primary : palette().color(QPalette::Base);
    if (!isEnabled())
        track.setAlphaF(0.38);
    // Inset by a pixel so that the outline, drawn centred on the edge, is not cut off by the
    // widget's bounds.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(isChecked() ? Qt::NoPen : QPen(outline, 1.5));
    p.setBrush(track);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // At the hinted 46 x 26 the track is 44 x 24 from x 1. Checked, the thumb is 18 wide at x 24,
    // 3 from the right end; unchecked, it is 14 wide at x 6, 5 from the left end.
    const double d = isChecked() ? r.height() - 6 : r.height() - 10;
    const double x = isChecked() ? r.right() - 3 - d : r.left() + 5;
    QColor thumb = isChecked() ? palette().color(QPalette::Base) : outline;
    if (!isEnabled())
        thumb.setAlphaF(0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(thumb);
    p.drawEllipse(QRectF(x, r.center().y() - d / 2, d, d));
    // The style's own painting is replaced entirely, so keyboard focus has to be shown here.
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    }
}

SecondTimerButton::SecondTimerButton(Callback callback, QWidget *parent)
    : QPushButton(parent), m_callback(std::move(callback)), m_fade(new QPropertyAnimation(this, "opacity", this))
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    m_fade->setDuration(200);
    // refresh() reads m_fade, which must exist by now. The opacity already equals the idle target
    // of 1.0, so no fade starts.
    refresh();
    // The tick runs from creation whether a countdown runs or not.
    m_timer = Platform<Clock>::get().periodic(std::chrono::seconds(1), [this] { tick(); });
    connect(this, &QPushButton::clicked, this, [this] { spawn(pressed()); });
}

SecondTimerButton::~SecondTimerButton()
{
    // The timer's function holds a bare this, so it must not fire after the button is gone.
    if (m_timer)
        m_timer->cancel();
}

GuardedTask<> SecondTimerButton::pressed()
{
    // The button stays enabled while counting, so a press still arrives and is answered with a
    // message instead of a second request.
    if (m_counting) {
        AppUtils::toast(this, QStringLiteral("不能过于频繁操作"));
        co_return;
    }
    // The copy lives in the coroutine's frame: if callback is itself a coroutine lambda, its
    // captures must last as long as the task awaited below.
    auto callback = m_callback;
    std::optional<bool> answer;
    if (callback) {
        auto task = callback(ButtonTimerState::start);
        answer = co_await std::move(task);
    }
    // Only an explicit false keeps the button idle. No answer, or no callback at all, starts the
    // countdown.
    if (answer && !*answer)
        co_return;
    // The timer is not restarted, so the first tick may come at any moment within the next second
    // and 60 may show for less than that.
    m_counting = true;
    m_count = kCount;
    refresh();
}

void SecondTimerButton::tick()
{
    if (!m_counting)
        return;
    // Zero is shown for a full tick of its own: sixty ticks take the count from 60 to 0, and the
    // next one ends the countdown.
    if (m_count != 0) {
        --m_count;
        refresh();
        return;
    }
    // The state is reset before the callback is told of the end, so it finds the button idle with
    // a full count.
    m_count = kCount;
    m_counting = false;
    refresh();
    if (m_callback)
        spawn(m_callback(ButtonTimerState::end));
}

void SecondTimerButton::refresh()
{
    setText(m_counting ? QString::number(m_count) : Localization::i18n(QStringLiteral("验证码")));
    // Named by what it does, apart from the code field ("验证码" as well) beside it; the
    // countdown, shown as a bare number, is said in full.
    setAccessibleName(Localization::i18n(QStringLiteral("发送验证码")));
    setAccessibleDescription(m_counting ? Localization::fill(Localization::i18n(QStringLiteral("%s秒后可再次发送")),
                                                             {QString::number(m_count)})
                                        : QString());
    // This runs on every tick, so a fade starts only if the target is neither the present opacity
    // nor where the last fade was heading. Starting from m_opacity avoids a jump when the
    // direction turns midway.
    const double target = targetOpacity();
    if (!qFuzzyCompare(m_opacity, target) && m_fade->endValue() != target) {
        m_fade->stop();
        m_fade->setStartValue(m_opacity);
        m_fade->setEndValue(target);
        m_fade->start();
    }
}

void SecondTimerButton::setOpacity(double opacity)
{
    // The animation writes here through the opacity property; a value that has not changed costs
    // no repaint.
    if (qFuzzyCompare(opacity, m_opacity))
        return;
    m_opacity = opacity;
    update();
}

void SecondTimerButton::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    p.setOpacity(m_opacity);
    QStyleOptionButton option;
    initStyleOption(&option);
    p.drawControl(QStyle::CE_PushButton, option);
}

PrivacyAgreementWidget::PrivacyAgreementWidget(AppConfigData config, QWidget *parent)
    : QWidget(parent), m_config(std::move(config))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(10);
    m_check = new QCheckBox(this);
    m_check->setObjectName(QStringLiteral("agree"));
    m_check->setAccessibleName(Localization::i18n(QStringLiteral("同意并且阅读：")));
    showCheckFill();
    m_check->installEventFilter(this);
    row->addWidget(m_check);
    QFont small = font();
    small.setPixelSize(12);
    auto label = [&](const QString &id) {
        auto *l = new QLabel(Localization::i18n(id), this);
        l->setTextFormat(Qt::PlainText);
        l->setFont(small);
        row->addWidget(l);
        return l;
    };
    auto link = [&](const QString &id, const QString &name) {
        auto *b = new QPushButton(Localization::i18n(id), this);
        b->setObjectName(name);
        b->setAccessibleName(b->text());
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(small);
        row->addWidget(b);
        return b;
    };
    label(QStringLiteral("同意并且阅读："))->setObjectName(QStringLiteral("agreeText"));
    m_privacy = link(QStringLiteral("隐私协议"), QStringLiteral("privacy"));
    label(QStringLiteral("and"))->setObjectName(QStringLiteral("and"));
    m_user = link(QStringLiteral("用户协议"), QStringLiteral("user"));
    row->addStretch(1);

    styleLinks();
    connect(m_privacy, &QPushButton::clicked, this, [this] { openAgreement(m_config.privacyAgreement); });
    connect(m_user, &QPushButton::clicked, this, [this] { openAgreement(m_config.userAgreement); });
    connect(m_check, &QCheckBox::toggled, this, [this](bool on) { setAgreed(on); });

    // Before the settings are initialised there is nothing to read, and the box starts unticked.
    const bool stored = Settings::isInitialized() && Settings::isAgreePrivateAgreement();
    m_agreed = stored;
    // toggled is already connected. Without the blocker, ticking the box from the stored value
    // would write the preference back and emit agreedChanged during construction.
    const QSignalBlocker quiet(m_check);
    m_check->setChecked(stored);
}

void PrivacyAgreementWidget::styleLinks()
{
    // A link blue that reads on the light and on the dark window.
    const QString color = isDarkPalette(this) ? QStringLiteral("#8ab4f8") : QStringLiteral("#2f6fed");
    for (QPushButton *b : {m_privacy, m_user})
        b->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0 2px; }").arg(color));
}

void PrivacyAgreementWidget::showCheckFill()
{
    // A round box that fills with the theme's check box colour (black in the plain light theme).
    m_checkFill = ThemeLook::checkFill(palette());
    m_check->setStyleSheet(
        QStringLiteral("QCheckBox::indicator { width: 14px; height: 14px; border-radius: 8px; border: 1px solid "
                       "palette(mid); } QCheckBox::indicator:checked { background: %1; border-color: %1; }")
            .arg(m_checkFill.name()));
}

// The change is queued because a style sheet must not be replaced in the middle of the paint it
// affects. showCheckFill() then stores the new fill, so the next paint finds both equal and the
// cycle ends. The paint event itself is passed on.
bool PrivacyAgreementWidget::eventFilter(QObject *watched, QEvent *event)
{
    // A theme may change the check box fill and keep the palette: the box painted again finds it.
    if (watched == m_check && event->type() == QEvent::Paint
        && m_checkFill != ThemeLook::checkFill(palette()))
        QMetaObject::invokeMethod(this, [this] { showCheckFill(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void PrivacyAgreementWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange) {
        styleLinks();
        showCheckFill();
    }
    QWidget::changeEvent(event);
}

bool PrivacyAgreementWidget::openAgreement(const QString &address)
{
    // The addresses come from the service: only web pages may reach the desktop's opener.
    const QUrl url(address, QUrl::StrictMode);
    // The host is required as well as the scheme: a file: address fails on its scheme, and
    // "https:page" on its missing host. Both return false without opening anything.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")))
        return false;
    Platform<UrlOpener>::get().openUrl(url);
    return true;
}

void PrivacyAgreementWidget::setAgreed(bool agreed)
{
    // A click on the box arrives with the box already changed, a click on the row does not.
    // Blocking the signal keeps setChecked() from calling this method again, which would store and
    // announce the choice twice.
    if (m_check->isChecked() != agreed) {
        const QSignalBlocker quiet(m_check);
        m_check->setChecked(agreed);
    }
    m_agreed = agreed;
    // The signal below does not wait for the write, so a listener should use the value it is given
    // rather than read the setting back.
    if (Settings::isInitialized())
        spawn(Settings::isAgreePrivateAgreement(agreed)); // not awaited
    Q_EMIT agreedChanged(agreed);
}

void PrivacyAgreementWidget::mousePressEvent(QMouseEvent *event)
{
    // Taken so that the release (the tap) comes here too; the labels pass presses on.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void PrivacyAgreementWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // A press dragged off the row and released outside changes nothing. m_agreed is the state
    // turned over, and setAgreed() brings the box along.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        setAgreed(!m_agreed);
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace qv
