// The current notice and the full-screen activity dialog. A notice whose code begins with "1"
// is an activity: it opens the full-screen dialog and is marked shown at once; any other opens
// the plain notice dialog and is marked shown once that dialog closes. Neither comes over a
// dialog or under a mouse press.
//
//   spawn(NoticeFlow::notice(this));      // MianHomeViewModel::notice's work
#pragma once

#include "data/activity.h"
#include "framework/seam.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace qv {

// The plain notice dialog (showCenterActivityDialog of the account session); completes when it
// closes. Unwired: nothing is shown.
inline const Seam<QCoro::Task<void>(QWidget *context, Activity activity)> noticePlainDialogSeam{
    QStringLiteral("noticePlainDialogSeam")};
// The holders the join action reads and sets (newActivityProvider, appUserConfigProvider's
// "activityCode") and MianHomeViewModel::pullNewActivity; unwired, the join does nothing.
inline const Seam<std::optional<Activity>()> noticeNewActivitySeam{QStringLiteral("noticeNewActivitySeam")};
inline const Seam<void(std::optional<Activity>)> noticeSetNewActivitySeam{QStringLiteral("noticeSetNewActivitySeam")};
inline const Seam<std::optional<QString>()> noticeActivityCodeSeam{QStringLiteral("noticeActivityCodeSeam")};
inline const Seam<QCoro::Task<std::optional<Activity>>(QString code)> noticePullNewActivitySeam{
    QStringLiteral("noticePullNewActivitySeam")};

struct NoticeFlow {
    // Fetches the current notice, shows it and marks it shown. While a dialog or sheet is up on
    // the window or a mouse button is held, the notice waits and shows once both are over; it is
    // dropped (and not marked shown) when context goes first.
    static QCoro::Task<void> notice(QWidget *context);
    // Notices fetched and waiting for their window to be free.
    static int waitingForWindow();
    // Notices asked for whose dialog is not open yet (request on its way, or waiting).
    static int pending();
};

// The full-screen activity dialog: the animation, the title, "立即参加" and a close button.
// Completes when it is closed.
QCoro::Task<void> showCenterActivityTransparentDialog(QWidget *context, Activity activity);

// The join action of the full-screen dialog (dialog: the dialog's content, closed on the way).
QCoro::Task<void> joinActivity(QWidget *dialog);

} // namespace qv
