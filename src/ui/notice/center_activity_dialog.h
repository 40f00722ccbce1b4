// The plain notice dialog: an activity's title and subtitle (translated), its message as plain
// text, unchanged, and a "know" button. Not closed by a tap outside it.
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

// Completes when the dialog is closed.
QCoro::Task<void> showCenterActivityDialog(QWidget *context, Activity activity);

} // namespace qv
