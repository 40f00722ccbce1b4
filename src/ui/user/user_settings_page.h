// The settings: the menu ("/userSettings", also pushed from the user page), the download
// settings, the network settings (the play-history upload) and the about page. Every value is
// read from Settings at each build and written the moment it changes.
#pragma once

#include "framework/guarded_task.h"
#include "framework/ui/base_state_widget.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QUrl>

#include <optional>

class QLabel;
class QWidget;

namespace qv {

// The pieces the settings pages are made of (the download-folder chooser shows the stored folder
// with them too).
// A thin divider filling holder (a keyed child).
void divide(QWidget *holder);
// A grey label of small print, plain text, wrapped.
QLabel *greyLabel(QWidget *parent, const QString &name);
// A settings row: a title ("title") and a grey subtitle ("subtitle") on the left, control (if any)
// on the right.
QWidget *settingRow(QWidget *parent, const QString &name, QWidget *control);
void setRowTexts(QWidget *row, const QString &title, const QString &subtitle);

// An address from the configuration opens only when it is http or https.
bool openWebAddress(const QString &address);

// The download folder that a choice of path stores: path made absolute, when it names a folder
// that exists and can be written; none otherwise.
std::optional<QString> writableDownloadFolder(const QString &path);
// Stores path as the download folder when writableDownloadFolder takes it and returns true; else
// toasts "无法写入文件夹:%s" naming path in context (while it lives), keeps the stored folder and
// returns false. The folder is stored even when context is gone by then.
QCoro::Task<bool> storeDownloadFolder(QPointer<QWidget> context, QString path);

class UserSettingsPage : public BaseStateWidget
{
    Q_OBJECT
public:
    explicit UserSettingsPage(QWidget *parent = nullptr, ProviderContainer *container = nullptr);
    QCoro::Task<> clearCache();
    GuardedTask<> logout();

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;
};

class DownloadConfig : public BaseStateWidget
{
    Q_OBJECT
public:
    explicit DownloadConfig(QWidget *parent = nullptr, ProviderContainer *container = nullptr);
    // The picked folder is stored by storeDownloadFolder.
    QCoro::Task<> pickFolder();
    QCoro::Task<> chooseSimultaneous();

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;
};

class NetworkConfigPage : public BaseStateWidget
{
    Q_OBJECT
public:
    enum class SyncOutcome { running, done, failed };

    explicit NetworkConfigPage(QWidget *parent = nullptr, ProviderContainer *container = nullptr);
    GuardedTask<> setUpload(bool on);
    // The status shown after the title: none while hidden.
    std::optional<SyncOutcome> shownStatus() const;

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;

private:
    bool m_statusShown = false;
    SyncOutcome m_outcome = SyncOutcome::running;
};

class AboutWe : public BaseStateWidget
{
    Q_OBJECT
public:
    explicit AboutWe(QWidget *parent = nullptr, ProviderContainer *container = nullptr);

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;
};

} // namespace qv
