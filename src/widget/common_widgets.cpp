/*
 * Provides font helpers, a bare scrolling column, a divider, a caption label and a label that cuts
 * its text to a number of lines, along with shared styles and menu texts. The font helpers accept
 * fonts sized in pixels or in points, since Qt reports -1 for the unit not in use.
 * ElidedLinesLabel holds two texts: the full one in m_text, and the cut one as the QLabel's own
 * text. A new text, a resize or a font change leads to relayout(), which derives the second from
 * the first, while the size methods measure through the same linesFor().
 */
#include "widget/common_widgets.h"

#include "framework/ui/app_utils.h"
#include "framework/ui/row_text.h"
#include "framework/ui/theme_look.h"
#include "widget/svg_widget.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

QFont scaledFont(QFont font, double factor)
{
    // Adding 0.5 before the cast rounds to the nearest pixel: 15 at 0.85 is 12.75, which gives 13.
    // A bare cast would give 12.
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(font.pixelSize() * factor + 0.5)));
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

QFont shrunkToFit(QFont font, const QString &text, int width, int minPixelSize)
{
    const QString shown = boundedText(text, shownLength(width));
    // QFontInfo gives a pixel size even for a font set in points. A text that fits at once leaves
    // the font untouched, unit included, and a font already below minPixelSize is not enlarged.
    int size = QFontInfo(font).pixelSize();
    while (size > minPixelSize && QFontMetrics(font).horizontalAdvance(shown) > width) {
        --size;
        font.setPixelSize(size);
    }
    return font;
}

QVBoxLayout *scrolledColumn(QWidget *page)
{
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent because setWidget() takes ownership. Its layout has to be in place
    // before that call, or the content may not show.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("content"));
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    return list;
}

QFont smallerFont(QFont f)
{
    // The pixel branch rounds down and then applies the floor: 14 gives 11, while 10 gives 8 and
    // is raised to 9. Point sizes have no floor.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * 0.85);
    else
        f.setPixelSize(qMax(9, int(f.pixelSize() * 0.85)));
    return f;
}

CustomDivider::CustomDivider(double height, QWidget *parent) : QWidget(parent), m_height(height)
{
    // A height of 0.2 rounds to 0 and is raised to 1, since a widget of no height would never be
    // painted. m_height keeps the value asked for.
    setFixedHeight(qMax(1, qRound(height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QColor CustomDivider::colorOn(const QWidget *widget)
{
    // Without a widget the light-window colour, black, is used.
    QColor c = widget && isDarkPalette(widget) ? QColor(Qt::white) : QColor(Qt::black);
    c.setAlpha(31); // 12 %
    return c;
}

void CustomDivider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), color());
}

PaddingText::PaddingText(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setContentsMargins(8, 8, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, QColor(0x9e, 0x9e, 0x9e));
    setPalette(pal);
    setAccessibleName(text);
}

ElidedLinesLabel::ElidedLinesLabel(int maxLines, QWidget *parent) : QLabel(parent), m_maxLines(std::max(1, maxLines))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false); // the lines are cut here
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLinesLabel::setFullText(const QString &text)
{
    // The same text is skipped only if something is already shown; an empty label is laid out
    // again.
    if (text == m_text && !QLabel::text().isEmpty())
        return;
    m_text = text;
    relayout();
    updateGeometry();
}

QStringList ElidedLinesLabel::linesFor(int width, bool *fits) const
{
    if (fits)
        *fits = true;
    if (m_text.isEmpty())
        return {};
    // Callers subtract margins, so a very narrow label can arrive here with a width of zero or
    // less; it is raised to 1.
    ElidedLines shown = elideLines(RowTextCache::oneLine(m_text), font(), std::max(1, width), m_maxLines,
                                   QTextOption::WrapAtWordBoundaryOrAnywhere);
    if (fits)
        *fits = shown.fits;
    for (QString &l : shown.lines)
        l = l.trimmed();
    return shown.lines;
}

int ElidedLinesLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    // An empty text still counts as one line, so the label does not collapse. Two lines at a
    // spacing of 18 without margins give 36.
    const int lines = std::max<int>(1, int(linesFor(width - m.left() - m.right()).size()));
    return lines * fontMetrics().lineSpacing() + m.top() + m.bottom();
}

QSize ElidedLinesLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    const int oneLine = fontMetrics().horizontalAdvance(boundedText(RowTextCache::oneLine(m_text)));
    // The label would like its whole text on one line, up to 400 pixels: a text 900 wide asks for
    // 400 plus margins, and for the height its wrapped lines need there.
    const int width = std::min(oneLine, 400) + m.left() + m.right();
    return {width, heightForWidth(width)};
}

QSize ElidedLinesLabel::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the label as far as it must; the text is then cut rather
    // than the window widened.
    return {0, fontMetrics().lineSpacing()};
}

void ElidedLinesLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    relayout();
}

void ElidedLinesLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // Line breaks depend on the font's metrics, so the old cut no longer holds.
    if (event->type() == QEvent::FontChange)
        relayout();
}

void ElidedLinesLabel::relayout()
{
    bool fits = true;
    const QString shown = linesFor(contentsRect().width(), &fits).join(QLatin1Char('\n'));
    // setText() announces a new geometry, so setting an unchanged text from resizeEvent could
    // start needless layout passes.
    if (shown != QLabel::text())
        setText(shown);
    setToolTip(fits ? QString() : AppUtils::plainToolTip(m_text));
}

QFont Styles::mediumTitleStyle(const QWidget *context)
{
    return ThemeLook::mediumTitle(context ? context->font() : QFont());
}

QFont Styles::cloudFileTitleStyle(const QWidget *context)
{
    return mediumTitleStyle(context);
}

QString Styles::blue50BackgroundBoxDecoration()
{
    return QStringLiteral("background: #e3f2fd; border-radius: 5px;");
}

const QStringList StringArrays::selectMenus{QStringLiteral("多选"), QStringLiteral("排序"), QStringLiteral("搜索")};
const QStringList StringArrays::cloudFileSortMenus{QStringLiteral("addDate"), QStringLiteral("title"),
                                                   QStringLiteral("size")};
const QStringList StringArrays::playerLoopModel{QStringLiteral("顺序播放"), QStringLiteral("随机播放"),
                                                QStringLiteral("单集循环")};
const QStringList StringArrays::homeDiskRoles{QStringLiteral("只读"), QStringLiteral("读写"), QStringLiteral("管理员")};

} // namespace qv
