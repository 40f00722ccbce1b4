// What the transfers need of screens and holders that other areas own: the signed-in user (its
// uid and download token), the server task list (its cloud download tasks, and a reload after an
// upload is confirmed), and the two toast forms. The owners install theirs at start; until then a
// hook answers nothing and does nothing, and tests install fakes.
#pragma once

#include "data/cloud_file_wrappers.h"
#include "data/user.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace qv {

class ProviderContainer;

struct TransferHooks {
    std::function<std::optional<User>(ProviderContainer &)> signedInUser;
    std::function<QList<CloudDownloadFile>(ProviderContainer &)> serverCloudDownloadTasks;
    std::function<QCoro::Task<void>(ProviderContainer &)> reloadServerTasks;
    // In the calling screen; a null context toasts through the root.
    std::function<void(QObject *context, const QString &text)> toast;
    std::function<void(ProviderContainer &, const QString &text)> globalToast;

    static TransferHooks &instance()
    {
        static TransferHooks hooks;
        return hooks;
    }

    static std::optional<User> user(ProviderContainer &ref)
    {
        auto &h = instance();
        return h.signedInUser ? h.signedInUser(ref) : std::nullopt;
    }
};

} // namespace qv
