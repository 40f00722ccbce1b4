// The plain notice dialog: an activity's title and subtitle (translated), its message rendered as
// Markdown (no raw HTML, no pictures, only web links open), and a "know" button. Not closed by a
// tap outside it.
#pragma once

#include "data/activity.h"

#include <QCoro/QCoroTask>

#include <QWidget>

namespace qv {

class CenterActivityDialog : public QWidget
{
    Q_OBJECT
public:
    explicit CenterActivityDialog(Activity activity, QWidget *parent = nullptr);
    const Activity &activity() const { return m_activity; }

private:
    Activity m_activity;
};

// The HTML the dialog shows for a Markdown message.
QString noticeMarkdownHtml(const QString &markdown);

// Completes when the dialog is closed.
QCoro::Task<void> showCenterActivityDialog(QWidget *context, Activity activity);

} // namespace qv
