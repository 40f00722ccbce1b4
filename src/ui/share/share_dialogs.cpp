/*
 * Builds the two share sheets. The success sheet requests a link once through
 * BottomDialogViewModel, shows a loading widget meanwhile and then offers the text for sharing,
 * copying or opening; the text is kept both as build state, which drives what is shown, and in
 * m_text, which the button handlers read. The operation sheet works on an existing link: sharing
 * copies it again without a request, and cancelling it closes the sheet with true, the value the
 * opener awaits.
 */
#include "ui/share/share_dialogs.h"

#include "framework/async.h"
#include "framework/guarded_task.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/row_text.h"
#include "i18n/localization.h"
#include "platform/desktop_services.h"
#include "ui/share/bottom_dialog_view_model.h"
#include "utils/share_utils.h"
#include "utils/time_utils.h"
#include "widget/placeholder_widgets.h"
#include "widget/svg_widget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QUrl>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace qv {

// ---- success sheet ---------------------------------------------------------------------------

_ShowBottomShareSucessDialog::_ShowBottomShareSucessDialog(QList<std::shared_ptr<const CloudFile>> files,
                                                           QWidget *parent)
    : BaseBottomDialog(parent), m_files(std::move(files))
{
}

double _ShowBottomShareSucessDialog::setHeight(BuildContext &, WidgetRef &)
{
    return 280;
}

namespace {

// The web address inside a share text ("title link password"), or empty.
QUrl webLinkIn(const QString &text)
{
    // The match runs to the next white space, so of a text made of title, link and password only
    // the middle part is taken. The expression is static and compiled once.
    static const QRegularExpression link(QStringLiteral("https?://[^\\s]+"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = link.match(text);
    if (!m.hasMatch())
        return {};
    // Strict parsing rejects malformed addresses instead of repairing them, and the host test
    // drops a scheme followed by nothing usable. Callers test the result with isValid.
    const QUrl url(m.captured(0), QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() ? url : QUrl();
}

} // namespace

// Runs again on every rebuild, so it is split in two: the effect and the builder lambda hold the
// one-time work, and the lines after them set texts, enabled state and visibility anew from the
// current state.
void _ShowBottomShareSucessDialog::buildChild(BuildContext &context, WidgetRef &ref)
{
    auto &text = context.useState(std::optional<QString>());
    QPointer<_ShowBottomShareSucessDialog> self(this);
    auto vm = ref.read(bottonDialogViewModeoProvider);
    // The link is made once per showing: rebuilds (window, theme, the text arriving) send nothing.
    context.useEffect([self, vm, &text] {
        // With no files there is nothing to share, and no request is sent. The empty function
        // returned here and below means that the effect has no cleanup.
        if (!self || self->m_files.isEmpty())
            return std::function<void()>();
        QList<qint64> ids;
        for (const auto &f : std::as_const(self->m_files))
            ids.push_back(f->getFileId());
        // A coroutine lambda must not rely on captures: they live in the closure object, which is
        // gone when this effect returns, while the coroutine is still waiting. Parameters are
        // copied into the coroutine frame, so everything it needs is passed in.
        auto create = [](QPointer<_ShowBottomShareSucessDialog> s, std::shared_ptr<BottomDialogViewModel> vm,
                         QList<qint64> ids, QString title, StateSlot<std::optional<QString>> *slot) -> GuardedTask<> {
            QPointer<QWidget> context(s.data());
            const std::optional<QString> made = co_await vm->shareCloudFile(context, ids, title);
            if (!made)
                co_return;
            // m_text is set before the slot, so the handlers already have the text when the change
            // of state makes the buttons visible.
            s->m_text = made;
            slot->set(made);
        };
        // However many files are shared, the link is named after the first one; m_files is known
        // not to be empty at this point.
        spawn(create(self, vm, ids, self->m_files.front()->getFileTitle(), &text));
        return std::function<void()>();
    });

    auto *column = context.layout<QVBoxLayout>();
    auto *loading = context.child<LoadingWidget>(QStringLiteral("loading"), column);
    // The child widgets get object names because their pointers are local to this lambda; the code
    // further down finds them by name to set their texts. Renaming one here means changing the
    // lookup as well, since findChild would return null.
    auto *done = context.child<QWidget>(QStringLiteral("done"), column, [&](QWidget *w) {
        auto *box = new QVBoxLayout(w);
        box->setContentsMargins(20, 8, 20, 16);
        auto *title = new QLabel(w);
        title->setObjectName(QStringLiteral("title"));
        QFont bold = title->font();
        bold.setBold(true);
        bold.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        title->setFont(bold);
        title->setAlignment(Qt::AlignCenter);
        auto *line = new QLabel(w);
        line->setObjectName(QStringLiteral("line"));
        line->setAlignment(Qt::AlignCenter);
        // The text that was copied, to read and select again.
        auto *link = new QLineEdit(w);
        link->setObjectName(QStringLiteral("linkText"));
        link->setReadOnly(true);
        auto *share = new QPushButton(w);
        share->setObjectName(QStringLiteral("shareButton"));
        share->setMinimumHeight(44);
        auto *copy = new QPushButton(w);
        copy->setObjectName(QStringLiteral("copyButton"));
        copy->setMinimumHeight(44);
        auto *open = new QPushButton(w);
        open->setObjectName(QStringLiteral("openButton"));
        open->setMinimumHeight(44);
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(share, 1);
        buttons->addWidget(copy, 1);
        buttons->addWidget(open, 1);
        box->addWidget(title);
        box->addWidget(line);
        box->addWidget(link);
        box->addStretch(1);
        box->addLayout(buttons);
        // The desktop's share sheet is the clipboard: say so, as the copy does.
        connect(share, &QPushButton::clicked, w, [self] {
            if (!self || !self->m_text)
                return;
            Platform<ShareSheet>::get().share(*self->m_text);
            AppUtils::toast(self, Localization::i18n(QStringLiteral("分享链接已复制到剪贴板")));
        });
        connect(copy, &QPushButton::clicked, w, [self] {
            if (!self || !self->m_text)
                return;
            Platform<Clipboard>::get().setText(*self->m_text);
            AppUtils::toast(self, Localization::i18n(QStringLiteral("复制成功")));
        });
        connect(open, &QPushButton::clicked, w, [self] {
            if (!self || !self->m_text)
                return;
            // Without a usable address the click does nothing; the button is also disabled in that
            // case further down.
            if (const QUrl url = webLinkIn(*self->m_text); url.isValid())
                Platform<UrlOpener>::get().openUrl(url);
        });
    });
    done->findChild<QLabel *>(QStringLiteral("title"))
        ->setText(Localization::i18n(QStringLiteral("分享链接已复制到剪贴板")));
    done->findChild<QLabel *>(QStringLiteral("line"))
        ->setText(Localization::i18n(QStringLiteral("你可以粘贴在任何社交场景！")));
    auto *link = done->findChild<QLineEdit *>(QStringLiteral("linkText"));
    link->setText(text.value().value_or(QString()));
    // Setting the text leaves the cursor at its end, which would scroll a long text to its tail;
    // position 0 shows the beginning.
    link->setCursorPosition(0);
    link->setAccessibleName(Localization::i18n(QStringLiteral("分享链接")));
    // The labels are UTF-8 and need fromUtf8: read as Latin-1, the two characters of "分享" would
    // become six. The names are plain ASCII, so fromLatin1 is enough for them.
    const struct {
        const char *name, *label;
    } buttons[] = {{"shareButton", "分享"}, {"copyButton", "复制"}, {"openButton", "打开链接"}};
    for (const auto &b : buttons) {
        auto *button = done->findChild<QPushButton *>(QString::fromLatin1(b.name));
        button->setText(Localization::i18n(QString::fromUtf8(b.label)));
        button->setAccessibleName(button->text());
    }
    // Stays disabled until the text is there and contains an address that can be opened.
    done->findChild<QPushButton *>(QStringLiteral("openButton"))
        ->setEnabled(text.value() && webLinkIn(*text.value()).isValid());
    // The two conditions are opposites, so exactly one of the loading widget and the finished
    // content is meant to show.
    loading->setVisible(!text.value());
    done->setVisible(text.value().has_value());
}

// ---- operation sheet -------------------------------------------------------------------------

double _ShowBottomShareOperationDialog::setHeight(BuildContext &, WidgetRef &)
{
    return 180;
}

// Like the success sheet, it creates the labels in the builder lambda and fills them on each
// build, so a new window width elides the title afresh.
void _ShowBottomShareOperationDialog::buildChild(BuildContext &context, WidgetRef &ref)
{
    auto *column = context.layout<QVBoxLayout>();
    auto *head = context.child<QWidget>(QStringLiteral("head"), column, [&](QWidget *w) {
        auto *row = new QHBoxLayout(w);
        row->setContentsMargins(16, 4, 16, 4);
        row->addWidget(new SvgWidget(QStringLiteral("assets/svg/File_2.svg"), QSize(40, 40), std::nullopt, w));
        auto *texts = new QVBoxLayout;
        auto *title = new QLabel(w);
        title->setObjectName(QStringLiteral("title"));
        // Titles are user text: with QLabel's automatic format one that looks like markup would be
        // rendered instead of shown as typed.
        title->setTextFormat(Qt::PlainText);
        auto *date = new QLabel(w);
        date->setObjectName(QStringLiteral("date"));
        date->setTextFormat(Qt::PlainText);
        texts->addWidget(title);
        texts->addWidget(date);
        row->addLayout(texts, 1);
    });
    auto *title = head->findChild<QLabel *>(QStringLiteral("title"));
    // The 90 pixels leave room for what stands beside the title: a window 360 wide allows 270. At
    // 150 the difference would be 60, and the minimum of 80 applies.
    const int width = qMax(80, context.windowSize().width() - 90);
    title->setText(elideText(m_record.title, title->fontMetrics(), width));
    // The label may hold a shortened title, so the tooltip carries the full one.
    title->setToolTip(AppUtils::plainToolTip(m_record.title));
    head->findChild<QLabel *>(QStringLiteral("date"))->setText(TimeUtils::timeToString(m_record.shareTime));
    auto *rule = context.child<QFrame>(QStringLiteral("divider"), column);
    rule->setFrameShape(QFrame::HLine);

    auto vm = ref.read(bottonDialogViewModeoProvider);
    // The record already holds the link, so this only copies its share text again; the sheet stays
    // open.
    QPushButton *share =
        sheetAction(context, column, QStringLiteral("shareButton"), QStyle::SP_ArrowUp, QStringLiteral("分享"), [this] {
            ShareUtils::copyCloudFileUrl(m_record);
            AppUtils::toast(this, QStringLiteral("分享链接已复制到剪贴板"));
        });
    // Our drawn marks in the theme's text colour in place of the style's arrow and cross.
    setThemedIcon(share, QStringLiteral("assets/svg/share.svg"), QSize(24, 24));
    QPushButton *cancel =
        sheetAction(context, column, QStringLiteral("cancelButton"), QStyle::SP_DialogCloseButton,
                    QStringLiteral("cancel"), [this, vm] {
                        // Sheet, view model and code are parameters, not captures, for the same
                        // reason as in the success sheet: the closure ends before the reply comes.
                        auto run = [](_ShowBottomShareOperationDialog *s, std::shared_ptr<BottomDialogViewModel> vm,
                                      QString code) -> GuardedTask<> {
                            const ResponseResult result = co_await vm->shareCloudFileOperation(code);
                            // Only a confirmed cancellation closes the sheet; after a refusal or a
                            // failed call it stays open and the user can try again.
                            if (result.success)
                                s->popWith(true);
                        };
                        spawn(run(this, vm, m_record.url));
                    });
    setThemedIcon(cancel, QStringLiteral("assets/svg/close.svg"), QSize(24, 24));
    column->addStretch(1);
}

QCoro::Task<std::optional<bool>> showBottomShareSuccessDialog(QWidget *context,
                                                              QList<std::shared_ptr<const CloudFile>> files)
{
    return showBaseBottomDialog<bool>(context, new _ShowBottomShareSucessDialog(std::move(files)));
}

// The result is true after a confirmed cancellation, which is what MySharePage::openRow waits for
// before it reloads.
QCoro::Task<std::optional<bool>> showBottomShareOperationDialog(QWidget *context, ShareCloudFile share)
{
    return showBaseBottomDialog<bool>(context, new _ShowBottomShareOperationDialog(std::move(share)));
}

} // namespace qv
