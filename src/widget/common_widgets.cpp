#include "widget/common_widgets.h"

#include "widget/svg_widget.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

QFont scaledFont(QFont font, double factor)
{
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(font.pixelSize() * factor + 0.5)));
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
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
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * 0.85);
    else
        f.setPixelSize(qMax(9, int(f.pixelSize() * 0.85)));
    return f;
}

CustomDivider::CustomDivider(double height, QWidget *parent) : QWidget(parent), m_height(height)
{
    setFixedHeight(qMax(1, qRound(height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QColor CustomDivider::color() const
{
    QColor c = isDarkPalette(this) ? QColor(Qt::white) : QColor(Qt::black);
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

QFont Styles::cloudFileTitleStyle(const QWidget *context)
{
    QFont f = context ? context->font() : QFont();
    f.setPixelSize(16);
    f.setWeight(QFont::Medium);
    return f;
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
