// The update dialog: the new version's name, size and release notes; the update downloads the
// package into the download folder with a progress bar (moved at most once a second), checks its
// SHA-1 against the record and hands it to the plug-in's install call. The dialog covers the
// window: its picture over the top half, the content from a fifth of the height down. A forced
// update cannot be declined; an optional one is declined by a tap anywhere but on the two
// buttons. The dialog refuses back requests.
//
//   spawn(showCenterUpdateVersionDialog(this, version));   // completes when it closes
#pragma once

#include "data/version.h"
#include "framework/guarded_task.h"
#include "framework/request_handle.h"
#include "framework/ui/base_state_widget.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace qv {

// The install call of a downloaded package: the plug-in's Tessik::installApp (tests give a
// recorder).
extern const Provider<std::function<QCoro::Task<std::optional<bool>>(QString path)>> packageInstallerSeam;

class UpdateVersionDialog : public BaseStateWidget
{
    Q_OBJECT
public:
    // A package that sends nothing for this long fails like a dropped one.
    static constexpr int kStallMs = 60000;
    static int &stallMs(); // kStallMs; tests shorten it

    explicit UpdateVersionDialog(Version version, QWidget *parent = nullptr);
    ~UpdateVersionDialog() override;

    // The package's path in folder: the title as one file-name component plus ".apk"; none
    // when the title leaves no name or the path would leave the folder.
    static std::optional<QString> packagePath(const QString &folder, const QString &title);

    bool isDownloading() const { return m_downloading; }
    double progress() const { return m_progress; }
    const Version &version() const { return m_version; }
    // The update button's action; a second press while downloading starts nothing.
    void startUpdate();
    void decline();

Q_SIGNALS:
    void installRequested(const QString &path);

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<void> update();
    GuardedTask<void> install(QString path);
    void closeDialog();

    Version m_version;
    bool m_downloading = false;
    bool m_busy = false; // asking for the folder or checking a package already there
    bool m_progressDue = false;
    double m_progress = 0.0;
    RequestHandle m_cancel;
    std::unique_ptr<TimerHandle> m_tick;
};

// Opens the dialog over context's window; when one is shown already, nothing opens.
QCoro::Task<void> showCenterUpdateVersionDialog(QWidget *context, Version version);

} // namespace qv
