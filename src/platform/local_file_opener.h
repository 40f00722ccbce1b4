// Opening a local file with the desktop's default application, with the outcome told apart:
//
//   const OpenFileResult r = co_await Platform<LocalFileOpener>::get().open(path);
//   if (r.type == OpenFileOutcome::noApplication) ...
//
// The desktop instance (installDesktopPlatform) looks at the file first: gone, unreadable,
// something the desktop would run instead of open (permissionDenied), a type without an
// associated application; only then is it handed over. Until it is installed, and in tests, a
// quiet stand-in opens nothing.
#pragma once

#include "base/platform_slot.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

enum class OpenFileOutcome { opened, fileNotFound, noApplication, permissionDenied, error };

struct OpenFileResult {
    OpenFileOutcome type = OpenFileOutcome::opened;
    QString message; // the system's text for error
};

class LocalFileOpener
{
public:
    virtual ~LocalFileOpener() = default;
    virtual QCoro::Task<OpenFileResult> open(QString path) = 0;

    // What stops a file from being handed over, judged from its state and the desktop's MIME
    // associations (hasApplication answers for one MIME type name); nothing when it may go.
    static std::optional<OpenFileResult> precheck(const QString &path,
                                                  const std::function<bool(const QString &)> &hasApplication);
    // Whether the XDG MIME associations (mimeapps.list, mimeinfo.cache) name an application for
    // the type or one of its parents.
    static bool hasDefaultApplication(const QString &mimeName);
    // Whether the desktop would run the local file at path instead of showing it.
    static bool isRunnableLocalFile(const QString &path);
};

// Remembers each path and answers with result; launches nothing.
class FakeLocalFileOpener : public LocalFileOpener
{
public:
    QCoro::Task<OpenFileResult> open(QString path) override
    {
        opened.append(path);
        co_return result;
    }
    QStringList opened;
    OpenFileResult result;
};

// The quiet stand-in until installDesktopPlatform puts the desktop's instance in.
template <> std::shared_ptr<LocalFileOpener> makeDefaultPlatform<LocalFileOpener>();

} // namespace qv
