// What the home rail drives in other areas: the account session, the application view model,
// the file and transfer view models. The application wires them (app_wiring.cpp); an unwired
// seam does nothing (an awaited one completes at once), so the rail runs without them and tests
// give fakes by overriding them.
//
//   if (const auto login = container().read(railTokenLoginSeam))
//       co_await login();
#pragma once

#include "data/user.h"
#include "data/version.h"
#include "framework/seam.h"

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace qv {

// userProvider: whether a user is signed in; watched through ref so a change rebuilds.
inline const Seam<bool(Ref &ref)> railWatchSignedInSeam{QStringLiteral("railWatchSignedInSeam")};
inline const Seam<void(const User &user)> railSetUserSeam{QStringLiteral("railSetUserSeam")};

// MianHomeViewModel.
inline const Seam<QCoro::Task<void>()> railInitializeSeam{QStringLiteral("railInitializeSeam")};
inline const Seam<std::optional<Version>()> railVersionSeam{QStringLiteral("railVersionSeam")};
inline const Seam<void(QWidget *context, const Version &version)> railUpdateApplicationSeam{
    QStringLiteral("railUpdateApplicationSeam")};
inline const Seam<QCoro::Task<void>(QWidget *context)> railNoticeSeam{QStringLiteral("railNoticeSeam")};
inline const Seam<void(QWidget *context)> railListenerClipboardSeam{QStringLiteral("railListenerClipboardSeam")};

// UserViewModel.
inline const Seam<QCoro::Task<void>()> railTokenLoginSeam{QStringLiteral("railTokenLoginSeam")};
inline const Seam<QCoro::Task<void>()> railEnterApplicationSeam{QStringLiteral("railEnterApplicationSeam")};
inline const Seam<QCoro::Task<void>()> railFetchAppUserConfigInfoSeam{QStringLiteral("railFetchAppUserConfigInfoSeam")};
inline const Seam<void()> railCheckVipStatusSeam{QStringLiteral("railCheckVipStatusSeam")};

// FileViewModel.
inline const Seam<QCoro::Task<void>()> railLoadUserRootFolderSeam{QStringLiteral("railLoadUserRootFolderSeam")};

// TransferViewModel and the server task list.
inline const Seam<void()> railInitDownloadSeam{QStringLiteral("railInitDownloadSeam")};
inline const Seam<void()> railInitUploadSeam{QStringLiteral("railInitUploadSeam")};
// The 1-second work of the transfer lists; unwired, the rail runs the transfers' own TransferTick.
inline const Seam<void()> railTransferTickSeam{QStringLiteral("railTransferTickSeam")};
inline const Seam<void(bool shown)> railSetTransferPageShownSeam{QStringLiteral("railSetTransferPageShownSeam")};
inline const Seam<QCoro::Task<void>()> railRefreshAllTasksSeam{QStringLiteral("railRefreshAllTasksSeam")};

// The badges' counts, each watched through the badge's own ref.
inline const Seam<qint64(Ref &ref)> railWatchUploadCountSeam{QStringLiteral("railWatchUploadCountSeam")};
inline const Seam<qint64(Ref &ref)> railWatchDownloadCountSeam{QStringLiteral("railWatchDownloadCountSeam")};

// ThemeController::setUseNewDesignSystem.
inline const Seam<void()> railSetUseNewDesignSystemSeam{QStringLiteral("railSetUseNewDesignSystemSeam")};

} // namespace qv
