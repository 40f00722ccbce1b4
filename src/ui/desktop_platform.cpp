/*
 * Puts Qt's clipboard, file dialogs and desktop services behind the Platform<T> slots, so that
 * callers depend on the interfaces and not on Qt's classes. installDesktopPlatform fills the slots
 * with shared instances and has to run before code relies on them through get(). The share sheet
 * itself works through the Clipboard slot.
 */
#include "ui/desktop_platform.h"

#include "framework/ui/overlay_layer.h"
#include "platform/desktop_services.h"
#include "platform/local_file_opener.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>

namespace qv {

namespace {

class QtClipboard : public Clipboard
{
public:
    QString text() override { return QGuiApplication::clipboard()->text(); }
    void setText(const QString &text) override { QGuiApplication::clipboard()->setText(text); }
};

class QtFilePicker : public FilePicker
{
public:
    std::optional<QString> getDirectoryPath(const QString &title) override
    {
        const QString dir = QFileDialog::getExistingDirectory(rootWindow(), title);
        // A cancelled dialog gives an empty string; it becomes nullopt so that callers cannot take
        // it for a path.
        if (dir.isEmpty())
            return std::nullopt;
        return dir;
    }
    QList<PickedFile> pickFiles() override
    {
        const QString path = QFileDialog::getOpenFileName(rootWindow());
        if (path.isEmpty())
            return {};
        const QFileInfo info(path);
        // getOpenFileName picks a single file, so the list has one entry here and none after a
        // cancel.
        return {PickedFile{path, info.fileName(), info.size()}};
    }
};

class QtUrlOpener : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

// Hands a file to the desktop only after the checks of LocalFileOpener::precheck; the URL is a
// file URL, never a shell string.
class DesktopLocalFileOpener : public LocalFileOpener
{
public:
    QCoro::Task<OpenFileResult> open(QString path) override
    {
        if (auto refused = precheck(path, &LocalFileOpener::hasDefaultApplication))
            co_return *refused;
        // fromLocalFile keeps # and ? inside the path; parsed as a plain URL, "a#1.txt" would lose
        // "#1.txt" to the fragment.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
            co_return OpenFileResult{OpenFileOutcome::error, QStringLiteral("桌面未能打开文件")};
        co_return OpenFileResult{};
    }
};

// The desktop has no share sheet: the text goes on the clipboard.
class ClipboardShareSheet : public ShareSheet
{
public:
    // The clipboard is looked up at each share, so the order of the set() calls below does not
    // matter.
    void share(const QString &text) override { Platform<Clipboard>::get().setText(text); }
};

} // namespace

void installDesktopPlatform()
{
    Platform<Clipboard>::set(std::make_shared<QtClipboard>());
    Platform<FilePicker>::set(std::make_shared<QtFilePicker>());
    Platform<UrlOpener>::set(std::make_shared<QtUrlOpener>());
    Platform<ShareSheet>::set(std::make_shared<ClipboardShareSheet>());
    Platform<LocalFileOpener>::set(std::make_shared<DesktopLocalFileOpener>());
}

} // namespace qv
