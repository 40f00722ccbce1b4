// Small interfaces to the desktop, each with a process instance that tests replace:
//
//   Platform<Clipboard>::get().setText(text);
//   Platform<Clipboard>::set(std::make_shared<FakeClipboard>());   // tests
//
// Defaults: DeviceInfo, PackageInfo, Analytics and StoreReview are made here; the widget layer
// installs the Linux clipboard, file picker, URL opener and share sheet at start-up
// (installDesktopPlatform); until then those are quiet stand-ins that pick and open nothing.
#pragma once

#include "base/platform_slot.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <stdexcept>

namespace qv {

class DeviceInfo
{
public:
    virtual ~DeviceInfo() = default;
    // The entries the system reports ("product", "model"); a missing one is left out.
    virtual QMap<QString, QString> deviceData() = 0;
};

struct PackageInfoData {
    QString appName;
    QString packageName;
    QString version;
    QString buildNumber;
    QString buildSignature; // empty when the platform reports none
    QString installerStore; // empty when the platform reports none
};

class PackageInfo
{
public:
    virtual ~PackageInfo() = default;
    virtual PackageInfoData packageInfo() = 0;
};

// Analytics and crash reporting. This build has no outside service to report to: the default
// layer prints what it would send, and never a credential.
struct AnalyticsOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString storageBucket;
    QString bundleId;
};

class Analytics
{
public:
    virtual ~Analytics() = default;
    // Throws when the platform cannot start.
    virtual void initializeApp(const QString &name, const AnalyticsOptions &options) = 0;
    virtual void logEvent(const QString &name, const QVariantMap &parameters) = 0;
    // An error the UI layer caught while building or painting.
    virtual void recordFrameworkError(const QString &details) = 0;
    virtual void recordError(const QString &error, const QString &stack, bool fatal) = 0;
};

// Events and crash reports stay on this machine: each is printed to the debug output.
class PrintingAnalytics : public Analytics
{
public:
    void initializeApp(const QString &name, const AnalyticsOptions &options) override;
    void logEvent(const QString &name, const QVariantMap &parameters) override;
    void recordFrameworkError(const QString &details) override;
    void recordError(const QString &error, const QString &stack, bool fatal) override;
};

class StoreReview
{
public:
    virtual ~StoreReview() = default;
    virtual bool isAvailable() = 0;
    // Shows nothing on this platform.
    virtual void requestReview() = 0;
};

class Clipboard
{
public:
    virtual ~Clipboard() = default;
    virtual QString text() = 0;
    virtual void setText(const QString &text) = 0;
};

struct PickedFile {
    QString path;
    QString name;
    qint64 size = 0;
};

class FilePicker
{
public:
    virtual ~FilePicker() = default;
    // The chosen folder, or none when cancelled.
    virtual std::optional<QString> getDirectoryPath(const QString &title) = 0;
    // One file of any type; empty when cancelled.
    virtual QList<PickedFile> pickFiles() = 0;
};

class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual bool openUrl(const QUrl &url) = 0;
};

class ShareSheet
{
public:
    virtual ~ShareSheet() = default;
    virtual void share(const QString &text) = 0;
};

// ---- fakes for tests ----------------------------------------------------------------------

class FakeClipboard : public Clipboard
{
public:
    QString text() override { return value; }
    void setText(const QString &text) override
    {
        value = text;
        ++writes;
    }
    QString value;
    int writes = 0;
};

class FakeFilePicker : public FilePicker
{
public:
    std::optional<QString> getDirectoryPath(const QString &title) override
    {
        lastTitle = title;
        ++directoryPicks;
        return directory;
    }
    QList<PickedFile> pickFiles() override
    {
        ++filePicks;
        return files;
    }
    std::optional<QString> directory;
    QList<PickedFile> files;
    QString lastTitle;
    int directoryPicks = 0;
    int filePicks = 0;
};

class FakeUrlOpener : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

class FakeAnalytics : public Analytics
{
public:
    void initializeApp(const QString &name, const AnalyticsOptions &) override
    {
        if (failInit)
            throw std::runtime_error("analytics unavailable");
        appName = name;
    }
    void logEvent(const QString &name, const QVariantMap &parameters) override { events.append({name, parameters}); }
    void recordFrameworkError(const QString &details) override { frameworkErrors.append(details); }
    void recordError(const QString &error, const QString &, bool fatal) override
    {
        errors.append(error);
        fatalErrors += fatal ? 1 : 0;
    }
    bool failInit = false;
    QString appName;
    QList<std::pair<QString, QVariantMap>> events;
    QStringList frameworkErrors;
    QStringList errors;
    int fatalErrors = 0;
};

class FakeDeviceInfo : public DeviceInfo
{
public:
    QMap<QString, QString> deviceData() override { return data; }
    QMap<QString, QString> data;
};

class FakePackageInfo : public PackageInfo
{
public:
    PackageInfoData packageInfo() override { return data; }
    PackageInfoData data;
};

template <> std::shared_ptr<DeviceInfo> makeDefaultPlatform<DeviceInfo>();
template <> std::shared_ptr<PackageInfo> makeDefaultPlatform<PackageInfo>();
template <> std::shared_ptr<Analytics> makeDefaultPlatform<Analytics>();
template <> std::shared_ptr<StoreReview> makeDefaultPlatform<StoreReview>();
template <> std::shared_ptr<Clipboard> makeDefaultPlatform<Clipboard>();
template <> std::shared_ptr<FilePicker> makeDefaultPlatform<FilePicker>();
template <> std::shared_ptr<UrlOpener> makeDefaultPlatform<UrlOpener>();
template <> std::shared_ptr<ShareSheet> makeDefaultPlatform<ShareSheet>();

} // namespace qv
