/*
 * Builds three bottom sheets (new folder, rename, sort) and a centred question card, and hands
 * each to the framework to show. A sheet's buildChild may run again over the same widgets, so
 * handlers and first values are set in the creation lambdas, layouts are filled behind a guard,
 * and texts are refreshed on every pass. The new-folder and rename sheets share titleRow, whose
 * check mark leads to the same done() as the Enter key. What a sheet passes to popWith becomes the
 * typed result of its show function, while the card answers through a callback.
 */
#include "ui/file/disk_dialogs.h"

#include "databases/settings.h"
#include "framework/async.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/row_text.h"
#include "i18n/localization.h"
#include "router/navigation_ext.h"
#include "ui/file/cloud_disk_view_model.h"
#include "widget/common_widgets.h"
#include "widget/form_widgets.h"
#include "widget/svg_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qv {

namespace {

// The row on top of both sheets: close, the bold title, done (a check mark).
QHBoxLayout *titleRow(BuildContext &context, QVBoxLayout *column, const QString &title,
                      const std::function<void()> &onClose, const std::function<void()> &onDone)
{
    // Item 0 is the title row once the first build has made it. An empty column, or one that
    // starts with a widget, gives null here, and a new row is then inserted at index 0 so that it
    // stays above whatever was added before.
    auto *row = qobject_cast<QHBoxLayout *>(column->itemAt(0) ? column->itemAt(0)->layout() : nullptr);
    if (!row) {
        row = new QHBoxLayout;
        column->insertLayout(0, row);
    }
    // onClose and onDone are connected inside the creation lambdas, so a rebuild does not connect
    // them a second time and one click does not run them twice. The callbacks of the first build
    // are therefore the ones that stay in force.
    auto *close = context.child<QPushButton>(QStringLiteral("closeButton"), nullptr, [&](QPushButton *b) {
        b->setFlat(true);
        setThemedIcon(b, QStringLiteral("assets/svg/close.svg"), QSize(24, 24));
        QObject::connect(b, &QPushButton::clicked, b, onClose);
    });
    close->setAccessibleName(Localization::i18n(QStringLiteral("cancel")));
    auto *label = context.child<QLabel>(QStringLiteral("sheetTitle"), nullptr, [](QLabel *l) {
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignCenter);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    });
    label->setText(title);
    auto *done = context.child<QPushButton>(QStringLiteral("doneButton"), nullptr, [&](QPushButton *b) {
        b->setFlat(true);
        setThemedIcon(b, QStringLiteral("assets/svg/check.svg"), QSize(24, 24));
        setPrimaryForeground(b);
        QObject::connect(b, &QPushButton::clicked, b, onDone);
    });
    done->setAccessibleName(Localization::i18n(QStringLiteral("确定")));
    // Only a row just created is empty, so the widgets are placed once. The title takes all the
    // spare width, which keeps the two buttons at the edges.
    if (row->count() == 0) {
        row->addWidget(close);
        row->addWidget(label, 1);
        row->addWidget(done);
    }
    return row;
}

} // namespace

// ---- new folder ----

_ShowBottomNewCrateCloudFolderDialog::_ShowBottomNewCrateCloudFolderDialog(FolderHandle parentFolder)
    : m_parent(std::move(parentFolder))
{
}

double _ShowBottomNewCrateCloudFolderDialog::setHeight(BuildContext &context, WidgetRef &)
{
    // A third of the window: a height of 900 gives 300. Dividing by 3.0 keeps the fraction, so 800
    // gives about 266.7.
    return context.windowSize().height() / 3.0;
}

void _ShowBottomNewCrateCloudFolderDialog::buildChild(BuildContext &context, WidgetRef &)
{
    auto *column = context.layout<QVBoxLayout>();
    // The suggested name is set and selected at creation alone. Typing replaces it at once, and a
    // later build does not overwrite what the user has typed.
    auto *field = context.child<QLineEdit>(QStringLiteral("nameField"), nullptr, [this](QLineEdit *e) {
        e->setText(Localization::i18n(QStringLiteral("新建文件夹")));
        e->selectAll();
        // Focus is asked for from the event loop, after this build has returned. The field is the
        // timer's context object, so nothing runs if it is destroyed first.
        QTimer::singleShot(0, e, [e] { e->setFocus(); });
        connect(e, &QLineEdit::returnPressed, this, [this, e] { spawn(done(e->text())); });
    });
    field->setAccessibleName(Localization::i18n(QStringLiteral("newCreateFolder")));
    // An empty std::any closes the sheet without a value, which the caller sees as none rather
    // than false.
    titleRow(
        context, column, Localization::i18n(QStringLiteral("newCreateFolder")), [this] { popWith(std::any()); },
        [this, field] { spawn(done(field->text())); });
    // m_picture doubles as the mark of the first build: the picture, the field and the stretch go
    // under the title row once, and later passes skip the block.
    if (!m_picture) {
        m_picture = new SvgWidget(QStringLiteral("assets/svg/File_1.svg"), QSize(64, 64), std::nullopt, context.body());
        m_picture->setAccessibleName(Localization::i18n(QStringLiteral("newCreateFolder")));
        column->addWidget(m_picture, 0, Qt::AlignHCenter);
        column->addWidget(field);
        column->addStretch(1);
    }
}

// The title is taken by value because the coroutine still needs it after the caller's text is
// gone. An empty title or a refused request leaves the sheet open with its text, so the user can
// try again; only a success closes it.
GuardedTask<> _ShowBottomNewCrateCloudFolderDialog::done(QString title)
{
    if (title.isEmpty()) {
        AppUtils::toast(this, QStringLiteral("内容不能为空"));
        co_return;
    }
    KeyBoardUtils::hideKeyBoard();
    auto vm = container().read(cloudDiskViewModelProvider);
    // Without a parent folder the request carries id 0 and an empty parent title.
    const qint64 parentId = m_parent ? m_parent->getFileId() : 0;
    const QString parentTitle = m_parent ? m_parent->getFileTitle() : QString();
    const ResponseResult r = co_await vm->createCloudFile(8, parentId, parentTitle, title);
    AppUtils::toast(this, r.messageText());
    if (r.success)
        popWith(true);
}

QCoro::Task<std::optional<bool>> showBottomNewCreateCloudFolderDialog(QWidget *context, FolderHandle parentFolder)
{
    // This is no coroutine: the dialog is constructed during the call itself, and the task
    // returned is the one of showBaseBottomDialog.
    return showBaseBottomDialog<bool>(context, new _ShowBottomNewCrateCloudFolderDialog(std::move(parentFolder)));
}

// ---- rename ----

_ShowBottomRenameCloudFileDialog::_ShowBottomRenameCloudFileDialog(CloudFileRow file) : m_file(std::move(file))
{
    // The extension is kept apart from the text being edited and joined again in done(). A folder,
    // or a title without a dot, gives one part and so an empty extension.
    const QStringList parts = getName(*m_file);
    m_extension = parts.size() > 1 ? parts[1] : QString();
}

QStringList _ShowBottomRenameCloudFileDialog::getName(const CloudFile &file)
{
    const QString title = file.getFileTitle();
    // The dot goes with the extension: "a.tar.gz" gives "a.tar" and ".gz", and ".profile" gives an
    // empty base name and ".profile". A folder called "v1.2" stays whole, since its dot starts no
    // extension.
    const qsizetype dot = title.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || file.fileType() == FileType::folder)
        return {title};
    return {title.left(dot), title.mid(dot)};
}

double _ShowBottomRenameCloudFileDialog::setHeight(BuildContext &context, WidgetRef &)
{
    return context.windowSize().height() / 3.0;
}

void _ShowBottomRenameCloudFileDialog::buildChild(BuildContext &context, WidgetRef &)
{
    auto *column = context.layout<QVBoxLayout>();
    auto *field = context.child<QLineEdit>(QStringLiteral("nameField"), nullptr, [this](QLineEdit *e) {
        // Only the base name is offered for editing, so the user cannot change the extension by
        // accident. It is set once, at creation, to keep typed text across builds.
        e->setText(getName(*m_file).value(0));
        QTimer::singleShot(0, e, [e] { e->setFocus(); });
        connect(e, &QLineEdit::returnPressed, this, [this, e] { done(e->text()); });
    });
    field->setAccessibleName(Localization::i18n(QStringLiteral("rename")));
    titleRow(
        context, column, Localization::i18n(QStringLiteral("rename")), [this] { popWith(std::any()); },
        [this, field] { done(field->text()); });
    // The field is created without a layout, so it is missing from the column on the first build
    // alone; that is when it and the stretch are added.
    if (column->indexOf(field) < 0) {
        column->addWidget(field);
        column->addStretch(1);
    }
}

void _ShowBottomRenameCloudFileDialog::done(const QString &text)
{
    // The test for emptiness looks at text, not name, because clearing "a.txt" still leaves the
    // name ".txt". The unchanged case comes first: "a" joined with ".txt" equals the old title, so
    // the sheet stays open and says so.
    const QString name = text + m_extension;
    if (name == m_file->getFileTitle())
        AppUtils::toast(this, QStringLiteral("没有更改"));
    else if (text.isEmpty())
        AppUtils::toast(this, QStringLiteral("内容不能为空"));
    else
        popWith(name);
}

QCoro::Task<std::optional<QString>> showBottomRenameCloudFileDialog(QWidget *context, CloudFileRow file)
{
    return showBaseBottomDialog<QString>(context, new _ShowBottomRenameCloudFileDialog(std::move(file)));
}

// ---- sort ----

double _ShowBottomCloudFileSortDialog::setHeight(BuildContext &, WidgetRef &)
{
    return 250;
}

void _ShowBottomCloudFileSortDialog::buildChild(BuildContext &context, WidgetRef &)
{
    auto *column = context.layout<QVBoxLayout>();
    auto *title = context.child<QLabel>(QStringLiteral("sortTitle"), column, [](QLabel *l) {
        l->setTextFormat(Qt::PlainText);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    });
    title->setText(Localization::i18n(QStringLiteral("过滤排序")));
    // The setting is read again on each build, so the checked row follows what is stored and not
    // what was last clicked.
    const qint64 stored = Settings::fileSort();
    for (int i = 0; i < 3; ++i) {
        auto *row = context.child<QRadioButton>(QStringLiteral("sort%1").arg(i), column, [this, i](QRadioButton *b) {
            // With auto-exclusion on, Qt refuses to uncheck the checked button of a group.
            // Switching it off lets setChecked below put every row in the state the setting asks
            // for.
            b->setAutoExclusive(false);
            connect(b, &QRadioButton::clicked, this, [this, i] { spawn(choose(i)); });
        });
        row->setText(Localization::i18n(StringArrays::cloudFileSortMenus.value(i)));
        row->setAccessibleName(row->text());
        // setChecked does not emit clicked, so restoring the state here cannot start choose()
        // again.
        row->setChecked(stored == i);
    }
    // Four items are the title and three rows, as after the first build. The stretch makes it
    // five, so it is not added again.
    if (column->count() == 4)
        column->addStretch(1);
}

GuardedTask<> _ShowBottomCloudFileSortDialog::choose(int index)
{
    // The setting is stored before the sheet closes, because the folder page reads
    // Settings::fileSort() as soon as its wait on this sheet ends.
    co_await Settings::fileSort(index);
    markNeedsBuild();
    popWith(true);
}

QCoro::Task<> showBottomCloudFileSortDialog(QWidget *context)
{
    // The result is dropped: a caller reads the stored order afterwards, whether a row was chosen
    // or the sheet was just closed.
    co_await showBaseBottomDialog<bool>(context, new _ShowBottomCloudFileSortDialog());
}

// ---- confirm ----

QCoro::Task<> showCenterDoubleCustomeleteDialog(QWidget *context, std::function<void(bool, int)> callback,
                                                QString switchLabel, QString title, bool defaultIsSelect)
{
    spawn(Settings::deleteCloudFileAndDeleteLocalFile());
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("confirmDialog"));
    card->setAutoFillBackground(true);
    card->setMinimumWidth(300);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 22, 24, 16);
    auto *heading = new QLabel(boundedText(title, kBodyLength), card);
    // Plain text keeps a title that contains markup characters, such as a file name with "<b>",
    // from being rendered as rich text.
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    column->addWidget(heading);
    // Stays null when there is no switch label; the OK handler has to test it before reading the
    // switch.
    SwitchBox *toggle = nullptr;
    if (!switchLabel.isEmpty()) {
        // The form row: its label, and at the right end the switch.
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 8, 0, 0);
        auto *label = new QLabel(switchLabel, card);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        row->addWidget(label, 1);
        toggle = new SwitchBox(card);
        toggle->setObjectName(QStringLiteral("switchRow"));
        toggle->setChecked(defaultIsSelect);
        toggle->setAccessibleName(switchLabel);
        label->setBuddy(toggle);
        row->addWidget(toggle, 0, Qt::AlignVCenter);
        column->addLayout(row);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(Localization::i18n(QStringLiteral("cancel")), card);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto *ok = new QPushButton(Localization::i18n(QStringLiteral("确定")), card);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    // Cancel reports 0 whatever the switch shows. The callback may be empty, and it is run before
    // the route is popped, while the card still exists.
    QObject::connect(cancel, &QPushButton::clicked, card, [card, callback] {
        if (callback)
            callback(false, 0);
        popRoute(card);
    });
    // The second argument is 1 only when the row exists and its switch is on; without a label it
    // is 0. The switch is a child of the card, and the card is the connection's context, so the
    // pointer is valid whenever this runs.
    QObject::connect(ok, &QPushButton::clicked, card, [card, callback, toggle] {
        if (callback)
            callback(true, toggle && toggle->isChecked() ? 1 : 0);
        popRoute(card);
    });
    co_await showCenterDialog<bool>(context, card);
}

} // namespace qv
