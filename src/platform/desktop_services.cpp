/*
 * Makes the default instances of the small desktop interfaces, one makeDefaultPlatform
 * specialization for each. Device and package data are gathered afresh on every call, and
 * analytics go to the debug output. The remaining services are inert: they report that nothing was
 * chosen, opened or available, so callers need no null check for a missing desktop layer.
 */
#include "platform/desktop_services.h"

#include "build_config.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QSysInfo>

namespace qv {

namespace {

// Each entry is inserted only when its source gives text, so callers must expect either key to be
// absent.
class LinuxDeviceInfo : public DeviceInfo
{
public:
    QMap<QString, QString> deviceData() override
    {
        QMap<QString, QString> data;
        const QString product = QSysInfo::prettyProductName();
        if (!product.isEmpty())
            data.insert(QStringLiteral("product"), product);
        // The machine's model as the firmware names it; virtual machines and some boards give none.
        QFile dmi(QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));
        if (dmi.open(QIODevice::ReadOnly)) {
            // Trimming drops the line end that sysfs puts after the value; a name of blanks alone
            // then counts as empty and is left out.
            const QString model = QString::fromUtf8(dmi.readAll()).trimmed();
            if (!model.isEmpty())
                data.insert(QStringLiteral("model"), model);
        }
        return data;
    }
};

class LinuxPackageInfo : public PackageInfo
{
public:
    PackageInfoData packageInfo() override
    {
        PackageInfoData d;
        const QString name = QCoreApplication::applicationName();
        d.appName = name.isEmpty() ? QStringLiteral("Quorvane") : name;
        d.packageName = QStringLiteral("com.quorvane.desktop");
        d.version = QString::fromUtf8(build::kAppVersion);
        d.buildNumber = d.version.section(QLatin1Char('.'), -1);
        return d;
    }
};

class NoStoreReview : public StoreReview
{
public:
    bool isAvailable() override { return false; }
    void requestReview() override { }
};

// Until the widget layer installs the desktop's own: nothing is picked, opened or shared.
class QuietClipboard : public Clipboard
{
public:
    QString text() override { return m_text; }
    void setText(const QString &text) override { m_text = text; }

private:
    QString m_text;
};
class QuietFilePicker : public FilePicker
{
public:
    // These are the same answers as a cancelled dialog, so callers take their cancel path.
    std::optional<QString> getDirectoryPath(const QString &) override { return std::nullopt; }
    QList<PickedFile> pickFiles() override { return {}; }
};
class QuietUrlOpener : public UrlOpener
{
public:
    // False tells the caller that the link was not opened.
    bool openUrl(const QUrl &) override { return false; }
};
class QuietShareSheet : public ShareSheet
{
public:
    void share(const QString &) override { }
};

} // namespace

void PrintingAnalytics::initializeApp(const QString &name, const AnalyticsOptions &options)
{
    // Only the project's name is printed; keys stay out of logs.
    qDebug().noquote() << "analytics: app" << name << "project" << options.projectId;
}

void PrintingAnalytics::logEvent(const QString &name, const QVariantMap &parameters)
{
    qDebug().noquote() << "analytics: event" << name << parameters;
}

void PrintingAnalytics::recordFrameworkError(const QString &details)
{
    qDebug().noquote() << "crash report (framework):" << details;
}

void PrintingAnalytics::recordError(const QString &error, const QString &stack, bool fatal)
{
    // The error on the first line, its stack one frame a line below it.
    const QString record = stack.isEmpty() ? error : error + QLatin1Char('\n') + stack;
    // Without noquote, QDebug would write the line break in the record as an escape and run the
    // stack together on one line.
    qDebug().noquote() << (fatal ? "crash report (fatal):" : "crash report (non-fatal):") << record;
}

// This and the specializations below return the interface type, which lets the Linux and quiet
// classes stay private to the unnamed namespace; PrintingAnalytics alone is declared in the
// header.
template <> std::shared_ptr<DeviceInfo> makeDefaultPlatform<DeviceInfo>()
{
    return std::make_shared<LinuxDeviceInfo>();
}
template <> std::shared_ptr<PackageInfo> makeDefaultPlatform<PackageInfo>()
{
    return std::make_shared<LinuxPackageInfo>();
}
template <> std::shared_ptr<Analytics> makeDefaultPlatform<Analytics>()
{
    return std::make_shared<PrintingAnalytics>();
}
template <> std::shared_ptr<StoreReview> makeDefaultPlatform<StoreReview>()
{
    return std::make_shared<NoStoreReview>();
}
template <> std::shared_ptr<Clipboard> makeDefaultPlatform<Clipboard>()
{
    return std::make_shared<QuietClipboard>();
}
template <> std::shared_ptr<FilePicker> makeDefaultPlatform<FilePicker>()
{
    return std::make_shared<QuietFilePicker>();
}
template <> std::shared_ptr<UrlOpener> makeDefaultPlatform<UrlOpener>()
{
    return std::make_shared<QuietUrlOpener>();
}
template <> std::shared_ptr<ShareSheet> makeDefaultPlatform<ShareSheet>()
{
    return std::make_shared<QuietShareSheet>();
}

} // namespace qv
