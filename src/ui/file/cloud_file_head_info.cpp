#include "ui/file/cloud_file_head_info.h"

#include "file_helper/file_utils.h"
#include "utils/cloud_file_utils.h"
#include "utils/time_utils.h"
#include "widget/cloud_file_image.h"
#include "widget/common_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

QString CloudFileHeadInfo::shortTitle(const QString &title)
{
    if (title.toUtf8().size() < 51)
        return title;
    const QList<uint> points = title.toUcs4();
    const auto text = [](const QList<uint> &p, qsizetype from, qsizetype n) {
        return QString::fromUcs4(reinterpret_cast<const char32_t *>(p.constData() + from), n);
    };
    // 51 bytes can be as few as 13 characters (four-byte emoji): take only those there are.
    const qsizetype n = std::min<qsizetype>(15, points.size());
    return text(points, 0, n) + QStringLiteral("...") + text(points, points.size() - n, n);
}

QString CloudFileHeadInfo::detail(const CloudFile &file)
{
    QString text = TimeUtils::timeToString(file.getCreateTime());
    if (file.getFileLength() > 1000)
        text += QStringLiteral("  ") + FileUtils::filesize(file.getFileLength());
    return text;
}

CloudFileHeadInfo::CloudFileHeadInfo(CloudFileRow file, QWidget *parent) : QWidget(parent), m_file(std::move(file))
{
    setObjectName(QStringLiteral("cloudFileHeadInfo"));
    setFixedHeight(60);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->addWidget(CloudFileImage::getImage(*m_file, this));
    auto *column = new QVBoxLayout;
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No bar: it would cover the one line it scrolls; the wheel and the keys still scroll it.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *title = new QLabel(shortTitle(m_file->getFileTitle()));
    title->setObjectName(QStringLiteral("headTitle"));
    title->setTextFormat(Qt::PlainText); // service text: markup shows as typed
    QFont f = title->font();
    f = scaledFont(f, 1.15);
    title->setFont(f);
    scroll->setWidget(title);
    // The sheet's surface shows through (the viewport would paint the window colour).
    scroll->viewport()->setAutoFillBackground(false);
    title->setAutoFillBackground(false);
    scroll->setFixedHeight(title->sizeHint().height() + 4);
    column->addWidget(scroll);
    auto *info = new QLabel(detail(*m_file), this);
    info->setObjectName(QStringLiteral("headDetail"));
    info->setTextFormat(Qt::PlainText);
    column->addWidget(info);
    row->addLayout(column, 1);
}

} // namespace qv
