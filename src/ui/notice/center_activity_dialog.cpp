/*
 * Builds a small dialog from an activity and lets a coroutine wait until it is gone. The
 * constructor lays out every widget once, so a later change of the activity would not show. The
 * button pops the dialog's route, and that ends the wait in showCenterActivityDialog.
 */
#include "ui/notice/center_activity_dialog.h"

#include "framework/ui/modal_route.h"
#include "framework/ui/row_text.h"
#include "i18n/localization.h"
#include "widget/svg_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

CenterActivityDialog::CenterActivityDialog(Activity activity, QWidget *parent)
    : QWidget(parent), m_activity(std::move(activity))
{
    setObjectName(QStringLiteral("centerActivityDialog"));
    setAutoFillBackground(true);
    setMinimumWidth(320);
    setMaximumWidth(480);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 12);

    auto *titleRow = new QHBoxLayout;
    auto *icon = new SvgWidget(QStringLiteral("assets/svg/celebration.svg"), QSize(20, 20), QColor(Qt::red), this);
    icon->setObjectName(QStringLiteral("celebration"));
    icon->setAccessibleName(Localization::i18n(m_activity.title));
    auto *title = new QLabel(boundedText(Localization::i18n(m_activity.title)), this);
    title->setObjectName(QStringLiteral("title"));
    // Plain text keeps QLabel from detecting rich text, so a tag in the title is shown as typed.
    title->setTextFormat(Qt::PlainText);
    QFont f = title->font();
    f.setBold(true);
    // A QFont has its size in points or in pixels, and pointSizeF() is -1 when pixels were set.
    // Scaling whichever is set turns 10 pt into 12 pt, or 15 px into 18 px.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * 1.2);
    else
        f.setPixelSize(qRound(f.pixelSize() * 1.2));
    title->setFont(f);
    titleRow->addWidget(icon);
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);

    auto *subtitle = new QLabel(boundedText(Localization::i18n(m_activity.subtitle), kBodyLength), this);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);
    column->addSpacing(10);

    // The message as the service wrote it: plain text, untranslated; Markdown is the Markdown
    // page's.
    auto *message = new QLabel(boundedText(m_activity.message, kBodyLength), this);
    message->setObjectName(QStringLiteral("message"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    // Read back from the label, so a screen reader gets the shortened text that is on screen.
    message->setAccessibleName(message->text());
    column->addWidget(message);

    auto *know = new QPushButton(Localization::i18n(QStringLiteral("know")), this);
    know->setObjectName(QStringLiteral("know"));
    know->setAccessibleName(know->text());
    know->setFlat(true);
    connect(know, &QPushButton::clicked, this, [this] { popRoute(this); });
    column->addWidget(know, 0, Qt::AlignRight);
}

QCoro::Task<void> showCenterActivityDialog(QWidget *context, Activity activity)
{
    auto *dialog = new CenterActivityDialog(std::move(activity));
    // The bool result is dropped: the caller learns only that the dialog closed, not how.
    co_await showCenterDialog<bool>(context, dialog, false);
}

} // namespace qv
