// What the transfers need of screens and holders that other areas own: the server task list (its
// cloud download tasks, and a reload after an upload is confirmed) and the two toast forms. The
// application wires them (app_wiring.cpp); unwired, each answers nothing and does nothing. The
// signed-in user is the session's (userProvider); tests give their own through the seam.
//
//   if (const auto reload = container.read(reloadServerTasksSeam))
//       co_await reload(container);
#pragma once

#include "data/cloud_file_wrappers.h"
#include "data/user.h"
#include "framework/seam.h"
#include "services/user_provider.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <optional>

class QObject;

namespace qv {

// The user the transfers work for (its uid and download token); none while nobody is signed in.
inline const Provider<std::function<std::optional<User>(ProviderContainer &)>> transferSignedInUserSeam{
    QStringLiteral("transferSignedInUserSeam"), [](Ref &) {
        return std::function<std::optional<User>(ProviderContainer &)>(
            [](ProviderContainer &c) { return c.read(userProvider); });
    }};
inline const Seam<QList<CloudDownloadFile>(ProviderContainer &)> serverCloudDownloadTasksSeam{
    QStringLiteral("serverCloudDownloadTasksSeam")};
inline const Seam<QCoro::Task<void>(ProviderContainer &)> reloadServerTasksSeam{
    QStringLiteral("reloadServerTasksSeam")};
// In the calling screen; a null context toasts through the root.
inline const Seam<void(QObject *context, const QString &text)> transferToastSeam{QStringLiteral("transferToastSeam")};
inline const Seam<void(ProviderContainer &, const QString &text)> transferGlobalToastSeam{
    QStringLiteral("transferGlobalToastSeam")};

// The signed-in user of the transfers.
inline std::optional<User> transferUser(ProviderContainer &container)
{
    return container.read(transferSignedInUserSeam)(container);
}

} // namespace qv
