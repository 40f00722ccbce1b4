// Entry points of the application library, called by the host program.
#include "framework/method_channel.h"
#include "startup.h"
#include "ui/home/deep_link_source.h"
#include "utils/analytics_utils.h"

#include <QtGlobal>

// Starts the program in the host's window once its event loop runs.
extern "C" Q_DECL_EXPORT void qv_app_main(QWidget *window)
{
    qv::Startup::launch(window);
}

// An error the host caught while the UI layer built, laid out or painted.
extern "C" Q_DECL_EXPORT void qv_app_framework_error(const char *details)
{
    qv::AnalyticsUtils::reportFrameworkError(QString::fromUtf8(details));
}

// The messenger the application's channels use; the host registers its plug-ins on it.
extern "C" Q_DECL_EXPORT qv::BinaryMessenger *qv_app_messenger()
{
    return &qv::BinaryMessenger::instance();
}

// A link the desktop handed over: the one the program started with, or a later start's.
extern "C" Q_DECL_EXPORT void qv_app_open_link(const char *link)
{
    qv::DeepLinkSource::desktop()->deliver(QString::fromUtf8(link));
}
