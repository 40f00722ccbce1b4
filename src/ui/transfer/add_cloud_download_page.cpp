/*
 * Turns a link or torrent file into a cloud download task in a given folder. add() checks the
 * link, asks the service about it and reads the reply through CloudDownloadReply: a plain message
 * means the task exists already, a listing goes to the pick sheet first. Both successful ways
 * clear the field, refresh the transfers, show a message and close the page after a short delay,
 * while the failing ones leave the link in place. Torrents reach the same path as magnet links,
 * either put into the field by pickTorrent() or passed to a newly pushed page by openTorrent().
 * Link length is checked at several entrances, since each brings text in by a different way.
 */
#include "ui/transfer/add_cloud_download_page.h"

#include "framework/async.h"
#include "framework/request_handle.h"
#include "framework/state.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/row_text.h"
#include "i18n/localization.h"
#include "router/app_router.h"
#include "router/mobile_router.h"
#include "utils/cloud_file_utils.h"
#include "utils/data_config.h"
#include "utils/link_limits.h"
#include "router/navigation_ext.h"
#include "router/navigator.h"
#include "ui/dialogs/select_cloud_download_list_dialog.h"
#include "ui/file/cloud_disk_view_model.h"
#include "ui/header/default_appbar.h"
#include "ui/transfer/transfer_view_model.h"
#include "ui/user/user_view_model.h"
#include "utils/share_utils.h"
#include "utils/x_file_picker_util.h"
#include "widget/svg_widget.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qv {

namespace {

// A text button that does nothing when pressed, in the primary colour, its text wrapped over as
// many lines as it needs (a flat button would cut the statement to one line).
class NoteButton : public QPushButton
{
public:
    explicit NoteButton(QWidget *parent = nullptr) : QPushButton(parent)
    {
        setFlat(true);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The text wraps, so its height depends on its width; this flag and hasHeightForWidth()
        // tell the layout to ask heightForWidth() rather than use one fixed height.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setFocusPolicy(Qt::NoFocus); // nothing to do on a key either
        setPrimaryForeground(this);
    }

    bool hasHeightForWidth() const override { return true; }
    // The height of 1 << 20 is just room enough that no text is limited by it; only the measured
    // height counts. At width 300 the text wraps within 284, and three lines of 20 give 60 + 16 =
    // 76.
    int heightForWidth(int width) const override { return textRect(QRect(0, 0, width, 1 << 20)).height() + 2 * kPad; }
    QSize sizeHint() const override
    {
        // The preferred width holds the whole text on one line; a narrower layout makes it wrap.
        const int width = fontMetrics().horizontalAdvance(text()) + 2 * kPad;
        return {width, heightForWidth(width)};
    }
    // A small minimum lets the layout shrink the button and wrap its text; with a minimum as wide
    // as the text, a long path would force the window wider.
    QSize minimumSizeHint() const override { return {2 * kPad, fontMetrics().height() + 2 * kPad}; }

protected:
    // Replaces the button's own painting, so no frame or pressed look appears. Text is drawn with
    // the flags and side padding that textRect() measures with; if the two differ, the last line
    // can be cut off.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(rect().adjusted(kPad, kPad, -kPad, -kPad), kFlags, text());
    }

private:
    static constexpr int kPad = 8;
    static constexpr int kFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
    QRect textRect(const QRect &within) const
    {
        // Only the sides are padded here, since heightForWidth() adds the padding above and below
        // itself.
        return fontMetrics().boundingRect(within.adjusted(kPad, 0, -kPad, 0), kFlags, text());
    }
};

QString i18nText(const char *key)
{
    return Localization::i18n(QString::fromUtf8(key));
}

// The link field refuses a paste or drop that would make its text longer than any link: laying
// out megabytes of text would hold the window for minutes.
class LinkField : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    // Paste and drop both arrive here, before the text enters the document. Typing and
    // setPlainText() do not, so buildWidget() checks the route's link and add() checks the field
    // again.
    void insertFromMimeData(const QMimeData *source) override
    {
        if (source && source->hasText()) {
            const qsizetype selected = textCursor().selectedText().size();
            // A document counts one closing paragraph separator, hence the - 1, and the selected
            // text is about to be replaced. With 30 characters of which 10 are selected, 31 - 1 -
            // 10 = 20 are kept, and a paste of 25 makes 45. A result of exactly kMaxLinkLength is
            // still accepted.
            const qsizetype kept = document()->characterCount() - 1 - selected;
            if (kept + source->text().size() > kMaxLinkLength) {
                AppUtils::toast(this, i18nText("输入的链接错误"));
                // Leaving without the base call keeps both the text and the selection as they
                // were.
                return;
            }
        }
        QPlainTextEdit::insertFromMimeData(source);
    }
};

// A torrent file's magnet link for onParsed. A file the parser refuses (or one too large to read)
// leaves a line on the debug console and "文件格式不正确" on context while it stands; a cancel
// goes on to the caller.
QCoro::Task<void> parseTorrent(std::shared_ptr<UserViewModel> users, QPointer<QWidget> context, QString file,
                               std::function<void(const QString &, const QString &)> onParsed)
{
    QCoro::Task<void> parsing = users->parsertTorrentFile(context, file, onParsed);
    try {
        // The cancel handler stands before the general one so that a cancelled request is not
        // reported as a bad file.
        co_await std::move(parsing);
    } catch (const RequestCancelled &) {
        throw;
    } catch (const std::exception &e) {
        qDebug() << "torrent" << e.what();
        // The widget may have been destroyed during the wait; the QPointer is null then and the
        // toast is left out.
        if (context)
            AppUtils::toast(context, i18nText("文件格式不正确"));
    }
}

} // namespace

CloudDownloadReply CloudDownloadReply::parse(const QString &text)
{
    CloudDownloadReply reply;
    // Only a JSON object with "code" is a listing; a plain text that merely names "code" is a message.
    const Json j = Json::parse(text.toStdString(), nullptr, false);
    // The parse above is told not to throw, so broken JSON shows up as a discarded value. The
    // order of the tests matters: the key may be read only once j is known to be an object that
    // contains it. {"code":0} is a listing, while {"code":"0"}, 12 and plain words all become the
    // message.
    if (j.is_discarded() || !j.is_object() || !j.contains("code") || !j["code"].is_number_integer()) {
        reply.message = text;
        return reply;
    }
    CloudDownloadFileInfo info;
    info.code = j["code"].get<qint64>();
    if (j.contains("message") && j["message"].is_string())
        info.message = QString::fromStdString(j["message"].get<std::string>());
    // A missing or unreadable body does not turn the reply into a message: the listing stays, with
    // its body empty, and add() then shows the listing's message as an error.
    if (j.contains("body") && j["body"].is_object()) {
        try {
            info.body = CloudDownloadFileInfoBody::fromJson(j["body"]);
        } catch (const std::exception &e) {
            qDebug() << "cloud download listing" << e.what();
        }
    }
    reply.listing = std::move(info);
    return reply;
}

AddCloudDownloadPage::AddCloudDownloadPage(qint64 folderId, QString parentPath, QString url, QWidget *parent)
    : BaseStateWidget(parent), m_folderId(folderId), m_parentPath(std::move(parentPath)), m_url(std::move(url))
{
    setObjectName(QStringLiteral("AddCloudDownloadPage"));
}

AddCloudDownloadPage::~AddCloudDownloadPage()
{
    // The link that brought the user here must not be offered again by the clipboard check.
    ClipboardUtil::setData(QString());
}

void AddCloudDownloadPage::buildWidget(BuildContext &context, WidgetRef &)
{
    auto *column = context.layout<QVBoxLayout>();
    // An empty column marks the first build. The widgets are created and connected once here;
    // later builds skip to the texts below, so what the user has typed is kept.
    if (column->count() == 0) {
        column->addWidget(defaultAppbar(this, QStringLiteral("cloudDownload"), {.isNeedBack = true}));
        // The statement and the save path: text buttons without an action.
        const auto note = [&](const QString &name) {
            auto *button = new NoteButton(context.body());
            button->setObjectName(name);
            auto *box = new QHBoxLayout;
            box->setContentsMargins(8, 0, 8, 0);
            box->addWidget(button);
            column->addLayout(box);
            return button;
        };
        m_statement = note(QStringLiteral("statement"));
        auto *row = new QHBoxLayout;
        row->setContentsMargins(16, 8, 16, 0);
        // The null layout leaves placing to the code below, which puts the label into the row by
        // hand. Later builds fetch the same widget by its key.
        auto *title = context.child<QLabel>(QStringLiteral("taskTitle"), nullptr, [](QLabel *l) {
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
        });
        auto *torrent = context.child<QPushButton>(QStringLiteral("torrentButton"), nullptr, [this](QPushButton *b) {
            b->setFlat(true);
            connect(b, &QPushButton::clicked, this, [this] { spawn(pickTorrent()); });
        });
        row->addWidget(title);
        row->addStretch(1);
        row->addWidget(torrent);
        column->addLayout(row);
        m_field = new LinkField(context.body());
        m_field->setObjectName(QStringLiteral("linkField"));
        // Tab would otherwise insert a tab character into the link instead of moving on to the
        // next control.
        m_field->setTabChangesFocus(true);
        // At most five lines show; longer links scroll.
        m_field->setFixedHeight(m_field->fontMetrics().lineSpacing() * 5 + 16);
        if (isOverlongLink(m_url)) {
            // Never laid out: refused, and not kept either.
            m_url = QString();
            // The toast waits for the event loop, so it comes after this build has finished. With
            // the page as its context, the call is dropped if the page goes first.
            QTimer::singleShot(0, this, [this] { AppUtils::toast(this, i18nText("输入的链接错误")); });
        }
        m_field->setPlainText(m_url);
        QTimer::singleShot(0, m_field, [e = m_field] { e->setFocus(); });
        auto *fieldBox = new QVBoxLayout;
        fieldBox->setContentsMargins(16, 8, 16, 0);
        fieldBox->addWidget(m_field);
        column->addLayout(fieldBox);
        m_savePath = note(QStringLiteral("savePath"));
        auto *create = context.child<QPushButton>(QStringLiteral("createButton"), nullptr, [this](QPushButton *b) {
            b->setText(QStringLiteral("+  "));
            connect(b, &QPushButton::clicked, this, [this] { spawn(add()); });
        });
        auto *createBox = new QHBoxLayout;
        createBox->setContentsMargins(16, 16, 16, 0);
        createBox->addWidget(create);
        column->addLayout(createBox);
        column->addStretch(1);
    }
    // Set on each build, outside the block above, so a rebuild reads the translations again
    // without touching the field's text.
    m_statement->setText(i18nText("addCloudDownloadStatement"));
    m_statement->setAccessibleName(m_statement->text());
    auto *title = context.child<QLabel>(QStringLiteral("taskTitle"));
    title->setText(i18nText("createCloudDownloadTask"));
    auto *torrent = context.child<QPushButton>(QStringLiteral("torrentButton"));
    torrent->setText(Localization::fill(i18nText("选择%s文件"), {i18nText("种子")}));
    torrent->setAccessibleName(torrent->text());
    m_field->setPlaceholderText(i18nText("输入有效链接"));
    m_field->setAccessibleName(m_field->placeholderText());
    m_savePath->setText(Localization::fill(i18nText("savePathToName"), {boundedText(m_parentPath)}));
    m_savePath->setAccessibleName(m_savePath->text());
    auto *create = context.child<QPushButton>(QStringLiteral("createButton"));
    create->setText(QStringLiteral("+  ") + i18nText("立即创建"));
    create->setAccessibleName(i18nText("立即创建"));
}

// Creates the task for the link in the field. m_adding stays set from the request until the pick
// sheet has closed, so a second press in that time does nothing.
GuardedTask<void> AddCloudDownloadPage::add()
{
    KeyBoardUtils::hideKeyBoard();
    if (!m_field || m_adding)
        co_return;
    const QString text = m_field->toPlainText();
    // The length is taken as typed, spaces included: 9 units are refused, 10 go on.
    if (text.size() < kMinLinkLength || isOverlongLink(text)) {
        AppUtils::toast(this, i18nText("输入的链接错误"));
        co_return;
    }
    m_adding = true;
    // The destructor clears the flag on every way out, including an exception from an awaited
    // call, so no early co_return can leave the button dead. The page may be gone by then, hence
    // the QPointer.
    struct Done {
        QPointer<AddCloudDownloadPage> page;
        ~Done()
        {
            if (page)
                page->m_adding = false;
        }
    } done{this};
    auto disk = container().read(cloudDiskViewModelProvider);
    auto transfers = container().read(transferViewModelProvider);
    const std::optional<QString> replyText = co_await disk->getCloudDownloadFileInfo(this, text, m_folderId);
    // No reply text means there is nothing to show; the link stays in the field.
    if (!replyText)
        co_return;
    const CloudDownloadReply reply = CloudDownloadReply::parse(*replyText);
    if (!reply.listing) {
        // The service created the task at once.
        m_field->clear();
        AppUtils::globalToast2(ref(), reply.message);
        // Started without waiting, so the message and the closing timer are not held up by the
        // refresh.
        spawn(transfers->setLoadClodDownload());
        closeLater(kCloseAfterMessage);
        co_return;
    }
    const CloudDownloadFileInfo &info = *reply.listing;
    // A listing without a body has nothing to pick from, so it ends like a failed one: the
    // service's message is shown and the link stays for another try.
    if (info.failed() || !info.body) {
        AppUtils::toast(this, info.message);
        co_return;
    }
    const std::optional<QString> created =
        co_await showBottomSelectCloudDownloadListDialog(this, info, m_folderId, m_parentPath);
    // An empty result means the sheet created no task, so the page stays open with its link.
    if (!created)
        co_return;
    m_field->clear();
    spawn(transfers->setLoadClodDownload());
    AppUtils::globalToast2(ref(), *created);
    closeLater(kCloseAfterPick);
}

void AddCloudDownloadPage::closeLater(std::chrono::milliseconds after)
{
    // The page owns the timer's handle: the timer stops with the page.
    m_close = Platform<Clock>::get().singleShot(after, [this] {
        // Only while this page is still the one shown: a user who left is not popped twice.
        Navigator *nav = Navigator::of(this);
        // This also covers a page opened on top of this one during the delay: the pop would close
        // that page instead.
        if (!nav || nav->top() != this)
            return;
        auto router = container().read(rootRouter);
        if (router && router->canPop())
            router->pop();
    });
}

// Puts the magnet link of a chosen torrent file into the field and stops there; the user still has
// to press the create button, and add() then checks the length.
GuardedTask<void> AddCloudDownloadPage::pickTorrent()
{
    KeyBoardUtils::hideKeyBoard();
    const std::optional<QString> file = co_await XFilePickerUtil::selectSingleFile();
    if (!file)
        co_return;
    auto users = container().read(userViewModelProvider);
    // The callback may run after the page and its field are gone, so it holds a guarded pointer
    // rather than this.
    QPointer<QPlainTextEdit> field(m_field);
    std::function<void(const QString &, const QString &)> onParsed = [field](const QString &, const QString &magnet) {
        if (field)
            field->setPlainText(magnet);
    };
    // Not a torrent file: the field keeps its text.
    QCoro::Task<void> parsing = parseTorrent(users, this, *file, onParsed);
    co_await std::move(parsing);
}

// Being static, it has no page whose container it could use, so it takes the view model and router
// from the global one.
QCoro::Task<void> AddCloudDownloadPage::openTorrent(QPointer<QWidget> context, QString file)
{
    const FolderHandle folder = DataConfig::instance().mainCloudDownloadFolder;
    if (!folder || !context)
        co_return;
    auto users = ProviderContainer::global()->read(userViewModelProvider);
    auto router = ProviderContainer::global()->read(rootRouter);
    // Id and name are read before the wait and captured by value, so the callback depends neither
    // on the folder handle nor on the widget that took the drop.
    const qint64 folderId = folder->getFileId();
    const QString name = CloudFileUtils::mainFolderI18n(*folder);
    std::function<void(const QString &, const QString &)> onParsed = [router, folderId, name](const QString &,
                                                                                              const QString &magnet) {
        // The callback returns nothing and cannot await, so the push is started as a task of its
        // own.
        spawn(router->push(MobileRouter::addCloudDownload(folderId, name, magnet)));
    };
    QCoro::Task<void> parsing = parseTorrent(users, context, file, onParsed);
    co_await std::move(parsing);
}

} // namespace qv
