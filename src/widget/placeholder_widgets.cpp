/*
 * Builds the widgets that stand where a list's rows would be: a face over a translated text, and a
 * turning ring for loading. The empty states share one base constructor that lays out icon and
 * text between two stretches; most subclasses only choose the text and its alignment, and one adds
 * a button to that same column. The ring keeps no animation state: a timer held only between show
 * and hide asks for repaints, and each paint works out the arc from the clock. The loading widget
 * places that ring in the middle, under an optional row with a back button and a title.
 */
#include "widget/placeholder_widgets.h"

#include "i18n/localization.h"
#include "router/navigator.h"
#include "widget/svg_widget.h"
#include "framework/ui/row_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

PlaceholderWidget::PlaceholderWidget(const QString &textId, bool centred, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(centred ? 20 : 0, 0, centred ? 20 : 0, 0);
    column->setSpacing(5);
    column->addStretch(1);
    auto *icon = new SvgWidget(QStringLiteral("assets/svg/smile.svg"), QSize(50, 50), QColor(0xd0, 0xd3, 0xd8), this);
    icon->setObjectName(QStringLiteral("icon"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    m_text = new QLabel(Localization::i18n(textId), this);
    m_text->setObjectName(QStringLiteral("text"));
    // Plain text keeps QLabel from guessing that a string with tags in it is rich text.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(centred ? Qt::AlignHCenter : Qt::AlignLeft);
    QFont font = m_text->font();
    font.setPixelSize(22);
    font.setWeight(QFont::Medium);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2.2);
    font.setWordSpacing(2.2);
    m_text->setFont(font);
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::WindowText, QColor(0x9e, 0x9e, 0x9e));
    m_text->setPalette(pal);
    // A wrapped text given an alignment in the layout keeps its one-line width and loses the rest
    // of its lines: a centred text takes the full width and centres its own lines.
    if (centred)
        column->addWidget(m_text);
    else
        column->addWidget(m_text, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // Copied once, here: changing the label later leaves the accessible name as it was.
    setAccessibleName(m_text->text());
}

// The translated text as shown, not the id given to the constructor.
QString PlaceholderWidget::text() const
{
    return m_text->text();
}

EmptyDataWidget::EmptyDataWidget(QWidget *parent) : PlaceholderWidget(QStringLiteral("没有数据"), false, parent) { }

NotDownloadDataWidget::NotDownloadDataWidget(QWidget *parent)
    : PlaceholderWidget(QStringLiteral("下载列表为空,您可以去云盘文件列表将云端下载到本地"), true, parent)
{
}

NotUploadDataWidget::NotUploadDataWidget(QWidget *parent)
    : PlaceholderWidget(QStringLiteral("上传列表为空，您可以通过选择本地文件或将链接离线保存到云盘"), true, parent)
{
    m_button = new QPushButton(Localization::i18n(QStringLiteral("去上传文件")), this);
    m_button->setObjectName(QStringLiteral("upload"));
    m_button->setAccessibleName(m_button->text());
    m_button->setFlat(true);
    m_button->setCursor(Qt::PointingHandCursor);
    // The cast relies on the base constructor having installed a QVBoxLayout.
    auto *column = static_cast<QVBoxLayout *>(layout());
    // The column holds stretch, icon, text, stretch, so count() - 1 is 3: the button lands under
    // the text and before the closing stretch, which keeps the group centred vertically.
    column->insertWidget(column->count() - 1, m_button, 0, Qt::AlignHCenter);
    connect(m_button, &QPushButton::clicked, this, &NotUploadDataWidget::addTaskRequested);
}

NotMessageDataWidget::NotMessageDataWidget(QWidget *parent)
    : PlaceholderWidget(QStringLiteral("您的信息栏是空的.."), true, parent)
{
}

NotShareDataWidget::NotShareDataWidget(QWidget *parent)
    : PlaceholderWidget(QStringLiteral("您来晚了，分享的文件被取消了"), true, parent)
{
}

CircularProgress::CircularProgress(QWidget *parent) : QWidget(parent)
{
    setFixedSize(35, 35);
    setAccessibleName(Localization::i18n(QStringLiteral("loading")));
}

CircularProgress::~CircularProgress() = default;

void CircularProgress::setOpacity(qreal opacity)
{
    // An unchanged value asks for no repaint, so a fade may call this at every step.
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void CircularProgress::showEvent(QShowEvent *)
{
    // A show event that comes while the timer is held keeps it instead of starting another. The
    // tick only asks for a repaint; a late tick makes the turn coarser, not slower.
    if (!m_timer)
        m_timer = Platform<Clock>::get().periodic(std::chrono::milliseconds(40), [this] { update(); });
}

void CircularProgress::hideEvent(QHideEvent *)
{
    m_timer.reset();
}

void CircularProgress::paintEvent(QPaintEvent *)
{
    if (m_opacity <= 0)
        return;
    QPainter p(this);
    p.setOpacity(m_opacity);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), 4, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const qint64 ms = Platform<Clock>::get().nowMs();
    // The remainder is taken first, so the product stays small whatever the clock says: 1000 ms
    // into a turn gives 270 degrees.
    const int start = int((ms % 1333) * 360 / 1333); // one turn in 1.33 s
    // The arc's length swings between 270 and 90 degrees and back every 2 s: 270 at 0 ms, 180 at
    // 500, 90 at 1000, 180 at 1500.
    const int span = 90 + int(std::abs((ms % 2000) - 1000) * 180 / 1000);
    // drawArc counts sixteenths of a degree, counter-clockwise when positive: the negated start
    // turns the ring clockwise. The inset of 2 is half the pen's width, so the stroke stays inside
    // the widget.
    p.drawArc(QRectF(2, 2, width() - 4, height() - 4), -start * 16, span * 16);
}

LoadingWidget::LoadingWidget(bool showBack, const QString &title, std::function<void()> backCall, QWidget *parent)
    : QWidget(parent), m_backCall(std::move(backCall))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (showBack) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(10, 20, 0, 0);
        auto *back = new QToolButton(this);
        back->setObjectName(QStringLiteral("back"));
        back->setAccessibleName(Localization::i18n(QStringLiteral("返回")));
        back->setAutoRaise(true);
        back->setIconSize(QSize(24, 24));
        back->setIcon(QIcon(SvgWidget::render(QStringLiteral("assets/svg/back.svg"), QSize(24, 24), Qt::white)));
        connect(back, &QToolButton::clicked, this, [this] {
            // A given callback replaces the pop, so it has to leave the screen itself if that is
            // wanted. With neither callback nor navigator a click does nothing.
            if (m_backCall)
                m_backCall();
            else if (auto *nav = Navigator::of(this))
                nav->pop();
        });
        auto *label = new QLabel(boundedText(title), this); // a file name: shown as it is (its start)
        label->setObjectName(QStringLiteral("title"));
        label->setTextFormat(Qt::PlainText);
        QFont font = label->font();
        font.setPixelSize(18);
        label->setFont(font);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(pal);
        row->addWidget(back);
        row->addWidget(label, 1);
        column->addLayout(row);
    }
    // Equal stretches centre the ring in the space left, which is below the back row when there is
    // one.
    column->addStretch(1);
    auto *progress = new CircularProgress(this);
    progress->setObjectName(QStringLiteral("progress"));
    column->addWidget(progress, 0, Qt::AlignCenter);
    column->addStretch(1);
    setAccessibleName(progress->accessibleName());
}

} // namespace qv
