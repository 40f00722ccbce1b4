/*
 * Shows the family disk held in myFamilyDiskProvider and runs its actions: inviting, renaming,
 * resetting the icon, changing roles, removing members, deleting the disk and leaving it.
 * buildWidget makes the widgets once, then refills them from the watched disk and user, so an
 * action changes the screen by writing that provider or by reloading through the view model. The
 * member list is a model with avatars loaded in the background, a delegate that paints the rows,
 * and a view that turns taps and keys into signals for the page. Actions are coroutines with a
 * common order: check the role, ask the user, send the operation through operate, then update the
 * shared state. Whatever they need from the disk or a row is copied before the first wait, because
 * the state can change while a dialog is open.
 */
#include "ui/user/family_disk/my_family_disk_page.h"

#include "enmus/enums.h"
#include "file_helper/file_utils.h"
#include "framework/async.h"
#include "framework/loading_helper.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/dialogs.h"
#include "framework/ui/pop_menu.h"
#include "framework/ui/row_text.h"
#include "framework/ui/theme_look.h"
#include "i18n/localization.h"
#include "router/app_router.h"
#include "router/mobile_router.h"
#include "router/navigation_ext.h"
#include "services/user_provider.h"
#include "theme/theme_apply.h"
#include "ui/file/cloud_disk_view_model.h"
#include "ui/file/disk_dialogs.h"
#include "ui/file/paged_list_state.h"
#include "ui/header/default_appbar.h"
#include "ui/screen_utils.h"
#include "ui/transfer/all_task_provider.h"
#include "ui/transfer/transfer_rows.h"
#include "ui/user/family_disk/family_disk_view_model.h"
#include "ui/user/user_center_holders.h"
#include "utils/cloud_file_utils.h"
#include "widget/cloud_file_image.h"
#include "widget/common_widgets.h"
#include "widget/image_loader.h"
#include "widget/svg_widget.h"
#include "widget/ximage.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {

QColor primaryColour()
{
    return ThemeApply::current().colorScheme.primary().toQColor();
}

QString roleText(qint64 role)
{
    // A role number without an entry of its own falls back to the text of entry 0, so the row
    // still shows a role.
    return Localization::i18n(StringArrays::homeDiskRoles.value(int(role), StringArrays::homeDiskRoles.value(0)));
}

// A button that only shows text (the size line, the task label).
QPushButton *flatButton(QWidget *parent, const QString &name)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(name);
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 4px 0; border: none; }"));
    return b;
}

// One operation on the disk; none when no reply came (the request layer has told the user).
QCoro::Task<std::optional<ResponseResult>> operate(std::shared_ptr<FamilyDiskViewModel> vm,
                                                   FamilyDiskOperation operation,
                                                   std::optional<Json> data = std::nullopt,
                                                   std::optional<Json> other = std::nullopt)
{
    // Only a missing reply becomes none. A refusal by the service comes back as a result whose
    // success is false, so callers that change state test both. The view model is held by value,
    // which keeps it alive for the length of the request.
    try {
        co_return co_await vm->familyDiskOperation(operation, std::move(data), std::move(other));
    } catch (const RequestFailed &) {
        co_return std::nullopt;
    }
}

// The centred confirm dialog over context; true when confirmed.
GuardedTask<bool> confirm(QWidget *context, QString title)
{
    // The callback writes into this coroutine's frame, which outlives the dialog because the
    // dialog is awaited below. If it closes without calling back, the value stays false and counts
    // as a refusal.
    bool confirmed = false;
    QCoro::Task<> asking = showCenterDoubleCustomeleteDialog(
        context, [&confirmed](bool ok, int) { confirmed = ok; }, QString(), title);
    co_await std::move(asking);
    co_return confirmed;
}

// Leaves the page and shows the message on it, or on its window once the page is gone: this
// goes on after the page closes, so it keeps its own check.
QCoro::Task<> popWithToast(QWidget *page, QString message)
{
    // Both pointers are taken before the pop: the window can't be asked of the page once the page
    // is destroyed, and QPointer turns null when that happens.
    QPointer<QWidget> self(page);
    QPointer<QWidget> window = page->window();
    co_await NavigationExt::cpop(page);
    AppUtils::toast(self ? self.data() : window.data(), message);
}

} // namespace

// ---- who the user is ---------------------------------------------------------------------------

FamilyDiskSelf FamilyDiskSelf::of(const FamilyDiskData &disk, const std::optional<QString> &nickname)
{
    // The user is recognised by name: the first member whose memberName equals the nickname
    // exactly. With members Ann and Bo and the nickname Bo, index becomes 1 and admin follows Bo's
    // role. Without a nickname, or without a match, the defaults are returned.
    FamilyDiskSelf self;
    if (!nickname)
        return self;
    for (int i = 0; i < disk.members.size(); ++i)
        if (disk.members.at(i).memberName == *nickname) {
            self.index = i;
            self.admin = disk.members.at(i).role == qint64(FamilyDiskRole::admin);
            break;
        }
    return self;
}

// ---- members -----------------------------------------------------------------------------------

FamilyDiskMemberListModel::FamilyDiskMemberListModel(QObject *parent)
    : KeyedListModel([](const FamilyDiskMember &m) { return m.memberId; }, parent)
{
}

// Takes over the disk's members together with who is looking at them. The nickname decides the
// self mark and the admin flag the colour of the role text; neither is part of a member record, so
// a change in them needs its own repaint.
void FamilyDiskMemberListModel::setMembers(const QList<FamilyDiskMember> &members, const QString &nickname, bool admin)
{
    // Compared before the fields are overwritten; afterwards there would be nothing left to
    // compare with.
    const bool lookChanged = nickname != m_nickname || admin != m_admin;
    // Stored before setList, so that a view asking for data while the rows change already gets
    // answers for the new user.
    m_nickname = nickname;
    m_admin = admin;
    setList(members);
    // The row test keeps index(rowCount() - 1) from becoming index(-1) on an empty list.
    if (lookChanged && rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
    loadAvatars();
}

void FamilyDiskMemberListModel::loadAvatars()
{
    for (int row = 0; row < rowCount(); ++row) {
        const FamilyDiskMember &m = at(row);
        // A member without a picture address keeps the painted letter.
        if (m.avatar.isEmpty() || m_asked.contains(m.avatar))
            continue;
        // Marked before the load starts, so a second member with the same address, or a later
        // setMembers while the load is still running, doesn't start it again. A failed load stays
        // marked too.
        m_asked.insert(m.avatar);
        spawn(loadAvatar(m.avatar));
    }
}

// Works by address and not by row, because the rows may have been replaced or moved by the time
// the picture arrives.
GuardedTask<> FamilyDiskMemberListModel::loadAvatar(QString address)
{
    QCoro::Task<std::optional<QImage>> loading = ImageLoader::instance().load(AdaptiveImageProvider::_resolve(address));
    const std::optional<QImage> image = co_await std::move(loading);
    // Expanding keeps the proportions and lets the longer side stick out: if kAvatarSize were 40,
    // a 400 by 200 picture would be stored as 160 by 80. The delegate crops the excess when
    // painting.
    if (image && !image->isNull()) {
        // Kept at twice the painted size: sharp on a dense screen, small in memory.
        m_avatars.insert(
            address,
            image->scaled(2 * kAvatarSize, 2 * kAvatarSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        // Looks through the rows as they are now and repaints each one with this address, since
        // members can share a picture.
        for (int i = 0; i < rowCount(); ++i)
            if (at(i).avatar == address)
                Q_EMIT dataChanged(index(i), index(i), {AvatarRole});
    }
    // Sent after a failed load as well, so a listener learns that the attempt is over and not that
    // a picture exists.
    Q_EMIT avatarSettled(address);
}

// Accepts any row number and answers false outside the list. The page relies on it to keep the
// administrator from changing the role of, or removing, their own entry.
bool FamilyDiskMemberListModel::isSelf(int row) const
{
    return row >= 0 && row < rowCount() && at(row).memberName == m_nickname;
}

QVariant FamilyDiskMemberListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const FamilyDiskMember &m = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return m.memberName;
    case Qt::AccessibleTextRole:
        // The role is painted by the delegate and has no widget of its own, so the accessible text
        // has to carry it next to the name.
        return QString(m.memberName + QStringLiteral(", ") + roleText(m.role));
    case RoleTextRole:
        return roleText(m.role);
    case IsSelfRole:
        return isSelf(index.row());
    case AvatarRole:
        // A null image until the picture has loaded, which the delegate takes as the sign to draw
        // the letter.
        return m_avatars.value(m.avatar);
    default:
        return KeyedListModel::data(index, role);
    }
}

// The one place that defines the role button's area. Painting, taps and the keyboard all use it,
// so the pressed area matches the painted one. In a row at 0,0 of 400 by 60 with a role width of
// 80, it starts at x = 399 - 80 - 8 = 311 and y = (60 - 30) / 2 = 15.
QRect FamilyDiskMemberDelegate::roleRect(const QRect &row)
{
    return QRect(row.right() - kRoleWidth - 8, row.top() + (row.height() - 30) / 2, kRoleWidth, 30);
}

QSize FamilyDiskMemberDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The height is the same for all rows, as the list's setUniformItemSizes(true) requires.
    return QSize(option.rect.width(), kRowHeight);
}

void FamilyDiskMemberDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    // The admin flag and the row count are read from the model itself, so the view must use this
    // model directly. With a proxy model in between the cast fails and the rows stay blank.
    const auto *model = qobject_cast<const FamilyDiskMemberListModel *>(index.model());
    if (!model)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const QPalette &pal = option.palette;
    if (option.state & QStyle::State_HasFocus)
        painter->fillRect(r, ThemeLook::focusRowFill(pal));
    // The avatar: the member's picture on a rounded square, the name's first letter until (or
    // unless) the picture loads.
    const int side = FamilyDiskMemberListModel::kAvatarSize;
    const QRect avatar(r.left() + 12, r.top() + (r.height() - side) / 2, side, side);
    QPainterPath path;
    path.addRoundedRect(avatar, 5, 5);
    const QString name = index.data(Qt::DisplayRole).toString();
    const QImage picture = index.data(FamilyDiskMemberListModel::AvatarRole).value<QImage>();
    if (!picture.isNull()) {
        painter->save();
        // The clip does the cropping. On a side of 40, a 160 by 80 picture is drawn 80 by 40, and
        // roughly 20 on the left and right fall outside the square. The inner save and restore end
        // the clip before the name is drawn.
        painter->setClipPath(path);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // Cropped to fill: the shorter side spans the square.
        const QSizeF scaled = QSizeF(picture.size()).scaled(QSizeF(avatar.size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target(avatar.center().x() + 0.5 - scaled.width() / 2,
                            avatar.center().y() + 0.5 - scaled.height() / 2, scaled.width(), scaled.height());
        painter->drawImage(target, picture);
        painter->restore();
    } else {
        painter->fillPath(path, pal.color(QPalette::Midlight));
        painter->setPen(pal.color(QPalette::WindowText));
        // An empty name gives an empty letter, which leaves just the filled square.
        painter->drawText(avatar, Qt::AlignCenter, name.left(1).toUpper());
    }
    painter->setPen(pal.color(QPalette::WindowText));
    // The name, plain text, with the smiling face on the user's own row.
    QFont f = option.font;
    painter->setFont(f);
    const QRect role = roleRect(r);
    // The text starts 10 after the avatar and ends 30 before the role button. The smile takes 4 of
    // gap and 13 of width from those 30, so it still fits, with 13 to spare, after a name that
    // fills the whole width.
    QRect text(avatar.right() + 10, r.top(), role.left() - avatar.right() - 40, r.height());
    const QString shown = elideText(name, QFontMetrics(f), text.width());
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    if (index.data(FamilyDiskMemberListModel::IsSelfRole).toBool()) {
        // Measured on the shortened text, so the smile follows what is really painted and not the
        // full name.
        const int w = QFontMetrics(f).horizontalAdvance(shown);
        constexpr int kSmile = 13;
        painter->drawPixmap(QPoint(text.left() + w + 4, r.center().y() - kSmile / 2),
                            SvgWidget::render(QStringLiteral("assets/svg/smile.svg"), QSize(kSmile, kSmile),
                                              primaryColour(), painter->device()->devicePixelRatioF()));
    }
    // The role button: primary when the administrator may press it, greyed otherwise.
    painter->setPen(model->admin() ? primaryColour() : pal.color(QPalette::Disabled, QPalette::WindowText));
    painter->drawText(role, Qt::AlignCenter, index.data(FamilyDiskMemberListModel::RoleTextRole).toString());
    // Thin divider under each row but the last.
    if (index.row() + 1 < model->rowCount()) {
        painter->setPen(pal.color(QPalette::Mid));
        painter->drawLine(r.left() + 12, r.bottom(), r.right() - 12, r.bottom());
    }
    painter->restore();
}

FamilyDiskMemberList::FamilyDiskMemberList(FamilyDiskMemberListModel *model, QWidget *parent)
    : QListView(parent), m_model(model)
{
    setObjectName(QStringLiteral("memberList"));
    setAccessibleName(Localization::i18n(QStringLiteral("家庭成员")));
    setModel(model);
    setItemDelegate(new FamilyDiskMemberDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    // Without selection the view still keeps a current row, which the arrow keys move;
    // keyPressEvent acts on that row.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Right-click and the Menu key are the desktop's long press.
    auto *gestures = new RowGestures(this);
    // A long press and a menu request end in the same signal, so both open the member sheet.
    connect(gestures, &RowGestures::held, this, &FamilyDiskMemberList::held);
    connect(gestures, &RowGestures::menuRequested, this, [this](int row) { Q_EMIT held(row); });
    connect(gestures, &RowGestures::tapped, this, [this](int row, QPoint at) {
        // The tap position and the row's visual rectangle are both in viewport coordinates. A tap
        // elsewhere in the row does nothing; one on the role button reports its rectangle in
        // global coordinates, where the page will anchor the menu.
        const QRect button = FamilyDiskMemberDelegate::roleRect(visualRect(m_model->index(row, 0)));
        if (button.contains(at))
            Q_EMIT roleTapped(row, QRect(viewport()->mapToGlobal(button.topLeft()), button.size()));
    });
}

void FamilyDiskMemberList::keyPressEvent(QKeyEvent *event)
{
    // The keyboard's way to the role button: Return, Enter or Space presses the button of the
    // current row wherever the mouse is. The event ends here, so the base class doesn't handle the
    // same key again.
    const QModelIndex at = currentIndex();
    if (at.isValid()
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        const QRect button = FamilyDiskMemberDelegate::roleRect(visualRect(at));
        Q_EMIT roleTapped(at.row(), QRect(viewport()->mapToGlobal(button.topLeft()), button.size()));
        return;
    }
    QListView::keyPressEvent(event);
}

// ---- task folder look-up -----------------------------------------------------------------------

QCoro::Task<std::optional<CloudFileData>> findFamilyTaskFolder(ProviderContainer *container)
{
    // The transfer tab's task list holds the family's folder at its head: what it shows answers.
    // When it shows none (not loaded yet, or from before the disk was made), the service's first
    // page is read without replacing the tab's rows (a refresh there may be overtaken and drop
    // its reply).
    for (const CloudFileRow &row : container->notifierPtr(allTaskStateNotifierProvider)->state())
        if (row && transferRowKind(*row) == TransferRowKind::familyDisk)
            co_return transferRecordOf(*row);
    // The container is last used here, before the wait; the local view model keeps the request's
    // owner alive until the reply. A failed request isn't caught here but in openTasks.
    auto vm = container->read(cloudDiskViewModelProvider);
    const QList<CloudFileData> rows = co_await vm->searchTypeCloudFile(0);
    // The first row at the family disk's level answers; later ones aren't looked at.
    for (const CloudFileData &row : rows)
        if (row.level == qint64(FileLevel::familyDisk))
            co_return row;
    co_return std::nullopt;
}

// Hands out the look-up as a callable. openTasks fetches it from the container at each press and
// doesn't call the function by name.
const Provider<FamilyTaskFolderLookup> familyTaskFolderSeam{
    QStringLiteral("familyTaskFolderSeam"), [](Ref &) { return FamilyTaskFolderLookup(&findFamilyTaskFolder); }};

// ---- page --------------------------------------------------------------------------------------

MyFamilyDiskPage::MyFamilyDiskPage(QWidget *parent) : BaseStateWidget(parent)
{
    setObjectName(QStringLiteral("myFamilyDiskPage"));
}

// Runs once, from the first buildWidget. Apart from the app bar's title, the texts are left to
// buildWidget, which sets them on later builds too. It finds taskLabel, membersHeading and
// noDiskFiller again by object name and uses the result without a test, so a name changed here
// must be changed there as well.
void MyFamilyDiskPage::makeWidgets(BuildContext &context)
{
    auto *column = context.layout<QVBoxLayout>();
    m_invite = new QToolButton(this);
    m_invite->setObjectName(QStringLiteral("invite"));
    m_invite->setAutoRaise(true);
    connect(m_invite, &QToolButton::clicked, this, [this] { spawn(invite()); });
    column->addWidget(defaultAppbar(this, QStringLiteral("家庭共享盘"), {.actions = {m_invite}, .isNeedBack = true}));

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("diskContent"));
    auto *v = new QVBoxLayout(m_content);
    v->setContentsMargins(16, 8, 16, 8);

    auto *diskRow = new QHBoxLayout;
    m_iconButton = new QPushButton(m_content);
    m_iconButton->setObjectName(QStringLiteral("diskIcon"));
    m_iconButton->setFlat(true);
    m_iconButton->setFixedSize(54, 54);
    m_iconButton->setStyleSheet(QStringLiteral("QPushButton { border: none; }"));
    new QHBoxLayout(m_iconButton);
    // Two on each side of the fixed 54 leave 50, the size at which showIcon makes a picture.
    m_iconButton->layout()->setContentsMargins(2, 2, 2, 2);
    // Unlike the name button, this one isn't disabled for ordinary members; the role is tested
    // when it is clicked.
    connect(m_iconButton, &QPushButton::clicked, this, [this] {
        if (m_self.admin)
            spawn(_changeIcon());
    });
    m_name = new QPushButton(m_content);
    m_name->setObjectName(QStringLiteral("diskName"));
    m_name->setFlat(true);
    connect(m_name, &QPushButton::clicked, this, [this] { spawn(_rename()); });
    m_delete = new QPushButton(m_content);
    m_delete->setObjectName(QStringLiteral("deleteDisk"));
    m_delete->setFlat(true);
    // Red: the theme's error colour, which the palette carries as its bright text.
    m_delete->setStyleSheet(QStringLiteral("QPushButton { color: palette(bright-text); border: none; }"));
    connect(m_delete, &QPushButton::clicked, this, [this] { spawn(_deleteFamilyDisk()); });
    diskRow->addWidget(m_iconButton);
    diskRow->addWidget(m_name);
    diskRow->addStretch(1);
    diskRow->addWidget(m_delete);
    v->addLayout(diskRow);

    m_size = flatButton(m_content, QStringLiteral("diskSize"));
    v->addWidget(m_size);

    auto *taskRow = new QHBoxLayout;
    auto *taskLabel = flatButton(m_content, QStringLiteral("taskLabel"));
    m_tasks = flatButton(m_content, QStringLiteral("taskLine"));
    // Replaces the whole style sheet set by flatButton, which is why the missing border has to be
    // stated again next to the new alignment and colour.
    m_tasks->setStyleSheet(
        QStringLiteral("QPushButton { text-align: right; border: none; color: %1; }").arg(primaryColour().name()));
    connect(m_tasks, &QPushButton::clicked, this, [this] { spawn(openTasks()); });
    taskRow->addWidget(taskLabel);
    taskRow->addStretch(1);
    taskRow->addWidget(m_tasks);
    v->addLayout(taskRow);

    auto *heading = new QLabel(m_content);
    heading->setObjectName(QStringLiteral("membersHeading"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    v->addWidget(heading);

    m_members = new FamilyDiskMemberList(new FamilyDiskMemberListModel(this), m_content);
    connect(m_members, &FamilyDiskMemberList::roleTapped, this,
            [this](int row, QRect anchor) { spawn(_changeRole(row, anchor)); });
    connect(m_members, &FamilyDiskMemberList::held, this, [this](int row) { spawn(openMemberSheet(row)); });
    v->addWidget(m_members, 1);
    column->addWidget(m_content, 1);

    // A child of the page and not of m_content, because it follows a rule of its own: it shows
    // just for members who aren't administrators.
    m_exit = new QPushButton(this);
    m_exit->setObjectName(QStringLiteral("exitDisk"));
    m_exit->setFixedHeight(50);
    m_exit->setStyleSheet(QStringLiteral("QPushButton { border-radius: 0; }"));
    setThemedIcon(m_exit, QStringLiteral("assets/svg/exit.svg"), QSize(20, 20));
    connect(m_exit, &QPushButton::clicked, this, [this] { spawn(exitFamilyDisk()); });
    column->addWidget(m_exit);
    // Holds the header at the top while no disk is shown.
    auto *filler = new QWidget(this);
    filler->setObjectName(QStringLiteral("noDiskFiller"));
    // Has the same stretch as m_content, and buildWidget shows exactly one of the two, so the free
    // height goes to whichever is visible.
    column->addWidget(filler, 1);
}

void MyFamilyDiskPage::showIcon(const QString &icon)
{
    // The flag is needed for the first call: a disk without an icon passes an empty string, which
    // equals the initial m_iconShown, and the default picture would not be made.
    if (m_iconMade && icon == m_iconShown)
        return;
    m_iconMade = true;
    m_iconShown = icon;
    // Deleting the widget also takes it out of the button's layout, so the new image doesn't end
    // up beside the old one.
    delete m_iconImage;
    m_iconImage = icon.isEmpty()
        ? CloudFileImage::getDefaultImage(FileType::folder, QSize(40, 40), m_iconButton)
        : static_cast<QWidget *>(new Ximage(icon, 50, 50, BoxFit::cover, 5, FileType::folder, m_iconButton));
    // Lets clicks pass through the image to the button beneath it.
    m_iconImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_iconButton->layout()->addWidget(m_iconImage);
}

void MyFamilyDiskPage::buildWidget(BuildContext &context, WidgetRef &ref)
{
    // Watching makes the page build again when the disk or the user changes. The disk and the
    // derived m_self are kept in fields because the actions read them between builds.
    m_disk = ref.watch(myFamilyDiskProvider);
    const std::optional<User> user = ref.watch(userProvider);
    // m_members doubles as the sign that makeWidgets has run.
    if (!m_members)
        makeWidgets(context);
    // Stands before the early return for a missing disk, because load is what fetches the disk:
    // behind that return it would not start on a page that opens without one. The empty function
    // means there is nothing to clean up.
    context.useEffect([this] {
        spawn(load());
        return std::function<void()>();
    });
    // None means that no user is known, which is different from a user whose nickname is empty;
    // FamilyDiskSelf::of doesn't search in the first case.
    const std::optional<QString> nickname = user ? std::optional<QString>(user->nickname) : std::nullopt;
    m_self = m_disk ? FamilyDiskSelf::of(*m_disk, nickname) : FamilyDiskSelf{};
    const bool admin = m_self.admin;

    m_invite->setText(Localization::i18n(QStringLiteral("邀请成员")));
    m_invite->setAccessibleName(m_invite->text());
    m_invite->setVisible(m_disk.has_value());
    m_invite->setEnabled(admin);
    m_content->setVisible(m_disk.has_value());
    findChild<QWidget *>(QStringLiteral("noDiskFiller"))->setVisible(!m_disk.has_value());
    // Leaving and deleting exclude each other: an administrator sees the delete button in the
    // disk's row, everybody else the exit button.
    m_exit->setVisible(m_disk.has_value() && !admin);
    m_exit->setText(Localization::i18n(QStringLiteral("退出家庭共享盘")));
    m_exit->setAccessibleName(Localization::i18n(QStringLiteral("退出家庭共享盘")));
    // The texts below keep their last values without a disk; m_content and the buttons are hidden
    // by then.
    if (!m_disk)
        return;
    const FamilyDiskData &disk = *m_disk;
    showIcon(disk.icon);
    m_iconButton->setAccessibleName(Localization::i18n(QStringLiteral("家庭共享盘")));
    m_iconButton->setCursor(admin ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Names from the service are plain text: a button shows its text as it is.
    m_name->setText(boundedText(disk.name));
    m_name->setAccessibleName(boundedText(disk.name));
    m_name->setEnabled(admin);
    m_delete->setText(Localization::i18n(QStringLiteral("删除云盘")));
    m_delete->setAccessibleName(m_delete->text());
    m_delete->setVisible(admin);
    m_size->setText(
        Localization::fill(Localization::i18n(QStringLiteral("云盘大小：%s")), {FileUtils::filesize(disk.size)}));
    m_size->setAccessibleName(m_size->text());
    auto *taskLabel = findChild<QPushButton *>(QStringLiteral("taskLabel"));
    taskLabel->setText(Localization::i18n(QStringLiteral("云盘任务")));
    taskLabel->setAccessibleName(taskLabel->text());
    m_tasks->setText(disk.cloudDownloadNumber != 0
                         ? Localization::fill(Localization::i18n(QStringLiteral("执行%s个云下载任务中【查看】")),
                                              {QString::number(disk.cloudDownloadNumber)})
                         : Localization::i18n(QStringLiteral("当前没有任务在执行【查看】")));
    m_tasks->setAccessibleName(m_tasks->text());
    findChild<QLabel *>(QStringLiteral("membersHeading"))->setText(Localization::i18n(QStringLiteral("家庭成员")));
    // The model compares plain strings, so a missing nickname is passed as an empty one.
    m_members->members()->setMembers(disk.members, nickname.value_or(QString()), admin);
}

// Fetches the disk when the page opens. If the service answers that there is none, it offers to
// create one; after a reply to that the page closes with the message, so a new disk is seen when
// the page is opened the next time.
GuardedTask<> MyFamilyDiskPage::load()
{
    auto vm = container().read(familyViewModelProvider);
    bool found = false;
    try {
        found = co_await vm->myFamilyDisk();
    } catch (const RequestFailed &) {
        co_return; // no reply: the page stays as it is
    }
    if (found)
        co_return;
    // Cleared before asking, so a disk held from earlier isn't shown behind the question.
    container().notifier(myFamilyDiskProvider).setState(std::nullopt);
    DialogOptions options;
    options.title = Localization::i18n(QStringLiteral("未找到家庭盘！"));
    options.message = Localization::i18n(QStringLiteral("是否创建家庭盘？"));
    QCoro::Task<OkCancelResult> asking = showOkCancelAlertDialog(this, options);
    const OkCancelResult answer = co_await std::move(asking);
    // Anything but OK leaves the page, since there is nothing to show without a disk.
    if (answer != OkCancelResult::ok) {
        co_await NavigationExt::cpop(this);
        co_return;
    }
    QCoro::Task<std::optional<ResponseResult>> creating = operate(vm, FamilyDiskOperation::create);
    const std::optional<ResponseResult> r = co_await std::move(creating);
    if (!r)
        co_return;
    // The message is shown for a refusal as well as for success.
    QCoro::Task<> leaving = popWithToast(this, r->messageText());
    co_await std::move(leaving);
}

// Asks for a user ID and passes the text on as typed. It calls the view model directly instead of
// going through operate, because inviting is a method of its own that also takes the page; a
// failed request is dropped here in the same way.
GuardedTask<> MyFamilyDiskPage::invite()
{
    if (!m_self.admin)
        co_return;
    TextInputOptions options;
    options.textFields = {DialogTextField{.hintText = Localization::i18n(QStringLiteral("填写用户ID"))}};
    QCoro::Task<std::optional<QStringList>> asking = showTextInputDialog(this, options);
    const std::optional<QStringList> typed = co_await std::move(asking);
    if (!typed)
        co_return;
    auto vm = container().read(familyViewModelProvider);
    try {
        co_await vm->familyDiskIntiveOperation(this, typed->value(0));
    } catch (const RequestFailed &) {
    }
}

GuardedTask<> MyFamilyDiskPage::exitFamilyDisk()
{
    GuardedTask<bool> asking = confirm(this, Localization::i18n(QStringLiteral("退出家庭共享盘")));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed)
        co_return;
    QCoro::Task<std::optional<ResponseResult>> exiting =
        operate(container().read(familyViewModelProvider), FamilyDiskOperation::exit);
    const std::optional<ResponseResult> r = co_await std::move(exiting);
    // Without a successful reply the held disk and the page stay as they are.
    if (!r || !r->success)
        co_return;
    ProviderContainer &c = container();
    // Emptying the holder hides the disk at once. The folder list is refreshed in the background
    // and the page leaves without waiting for it, unlike after a deletion.
    c.notifier(myFamilyDiskProvider).setState(std::nullopt);
    spawn(c.notifierPtr(mianFolderCloudFileProvider)->refresh());
    QCoro::Task<> leaving = popWithToast(this, r->messageText());
    co_await std::move(leaving);
}

GuardedTask<> MyFamilyDiskPage::_changeRole(int row, QRect anchor)
{
    FamilyDiskMemberListModel *model = m_members->members();
    // The row comes from a signal and is checked against the current list. The administrator's own
    // row is refused, so they can't take their own role away here.
    if (!m_self.admin || row < 0 || row >= model->rowCount() || model->isSelf(row))
        co_return;
    // Copied before the menu opens: a reload in the meantime could put another member at the same
    // row number.
    const FamilyDiskMember member = model->member(row);
    // The position in the menu is the role number that is sent, so the order must follow
    // homeDiskRoles: choosing the second entry sends "1".
    const QStringList entries{StringArrays::homeDiskRoles.value(0), StringArrays::homeDiskRoles.value(1)};
    // The anchor is global and the menu belongs to the viewport. The position is passed negated: a
    // button whose lower left corner is at 300,90 in the viewport gives -300,-90.
    const QPoint local = m_members->viewport()->mapFromGlobal(anchor.bottomLeft());
    QCoro::Task<std::optional<int>> menu =
        showIntPopmenu(m_members->viewport(), this, entries, QPointF(-local.x(), -local.y()));
    const std::optional<int> chosen = co_await std::move(menu);
    if (!chosen)
        co_return;
    auto vm = container().read(familyViewModelProvider);
    // The role travels as the operation's main value and the member it applies to as the
    // additional one.
    Json other{{"memberId", member.memberId}};
    QCoro::Task<std::optional<ResponseResult>> changing =
        operate(vm, FamilyDiskOperation::roleMember, Json(QString::number(*chosen).toStdString()), std::move(other));
    const std::optional<ResponseResult> r = co_await std::move(changing);
    if (!r || !r->success)
        co_return;
    AppUtils::toast(this, r->messageText());
    // The new role reaches the list through this reload; nothing is patched locally. Both
    // refreshes run on without being awaited.
    spawn(vm->myFamilyDisk());
    spawn(container().notifierPtr(mianFolderCloudFileProvider)->refresh());
}

GuardedTask<> MyFamilyDiskPage::_deleteFamilyDisk()
{
    if (!m_self.admin || !m_disk)
        co_return;
    // The name as it was when the question was asked. m_disk can be replaced or emptied while the
    // dialog is open, so it isn't read again after the wait.
    const QString name = m_disk->name;
    TextInputOptions options;
    options.title = Localization::i18n(QStringLiteral("你确定要删除家庭云盘吗?"));
    options.message = Localization::i18n(QStringLiteral("删除后家庭盘文件将全部删除并且不可恢复"));
    options.textFields = {
        DialogTextField{.hintText = Localization::i18n(QStringLiteral("请输入云盘名称验证此次操作"))}};
    QCoro::Task<std::optional<QStringList>> asking = showTextInputDialog(this, options);
    const std::optional<QStringList> typed = co_await std::move(asking);
    // Exactly the name: no trimming, case counts.
    if (!typed || typed->value(0) != name)
        co_return;
    QCoro::Task<std::optional<ResponseResult>> deleting =
        operate(container().read(familyViewModelProvider), FamilyDiskOperation::delete_);
    const std::optional<ResponseResult> r = co_await std::move(deleting);
    if (!r)
        co_return;
    // Shown before success is tested, so a refusal is reported too.
    AppUtils::toast(this, r->messageText());
    if (!r->success)
        co_return;
    ProviderContainer &c = container();
    c.notifier(myFamilyDiskProvider).setState(std::nullopt);
    auto folders = c.notifierPtr(mianFolderCloudFileProvider);
    // Awaited, so the page closes only after the folder list has been refreshed.
    co_await folders->refresh();
    co_await NavigationExt::cpop(this);
}

GuardedTask<> MyFamilyDiskPage::_rename()
{
    if (!m_self.admin || !m_disk)
        co_return;
    const QString shown = m_disk->name;
    QCoro::Task<std::optional<QString>> sheet = showBottomFamilyDiskRenameDialog(this, *m_disk);
    const std::optional<QString> name = co_await std::move(sheet);
    // A sheet closed without a name, an empty name and an unchanged one all end here without a
    // request.
    if (!name || name->isEmpty() || *name == shown)
        co_return;
    QCoro::Task<std::optional<ResponseResult>> renaming =
        operate(container().read(familyViewModelProvider), FamilyDiskOperation::title, Json(name->toStdString()));
    const std::optional<ResponseResult> r = co_await std::move(renaming);
    if (!r || !r->success)
        co_return;
    AppUtils::toast(this, r->messageText());
    // The holder is read again after the request and just the name is replaced, so other changes
    // that arrived meanwhile are kept. If the disk is gone by then, nothing is written back.
    auto &holder = container().notifier(myFamilyDiskProvider);
    if (const auto held = holder.state())
        holder.setState(held->copyWith([&](FamilyDiskData &d) { d.name = *name; }));
}

GuardedTask<> MyFamilyDiskPage::_changeIcon()
{
    if (!m_self.admin)
        co_return;
    const QList<ActionSheetEntry> entries{{QStringLiteral("还原默认"), QIcon(), 1},
                                          {QStringLiteral("上传图片"), QIcon(), 2}};
    QCoro::Task<std::optional<int>> sheet = showModalActionSheet(this, QString(), entries);
    const std::optional<int> chosen = co_await std::move(sheet);
    if (!chosen || *chosen != 1)
        co_return; // "上传图片": no image is taken, and nothing changes
    // From here on the choice is the default icon. The operation is sent without a value.
    auto vm = container().read(familyViewModelProvider);
    // The default shows at once, whatever the reply says.
    spawn(operate(vm, FamilyDiskOperation::icon));
    auto &holder = container().notifier(myFamilyDiskProvider);
    // Clearing the icon leads through the rebuild to showIcon with an empty string, which draws
    // the default folder picture.
    if (const auto held = holder.state())
        holder.setState(held->copyWith([](FamilyDiskData &d) { d.icon.clear(); }));
}

QCoro::Task<> MyFamilyDiskPage::openMemberSheet(int row)
{
    FamilyDiskMemberListModel *model = m_members->members();
    // The same conditions as in _changeRole: administrators only, a row that exists, and not their
    // own entry.
    if (!m_self.admin || row < 0 || row >= model->rowCount() || model->isSelf(row))
        co_return;
    co_await showBottomFamilyDiskMemberOperationDialog(this, model->member(row));
}

GuardedTask<> MyFamilyDiskPage::openTasks()
{
    // Read before the look-up waits, so the route gets the role that applied when the line was
    // pressed.
    const bool admin = m_self.admin;
    FamilyTaskFolderLookup lookup = container().read(familyTaskFolderSeam);
    std::optional<CloudFileData> folder;
    try {
        // Any failure of the look-up, like a folder that isn't found, ends the action quietly and
        // the page stays.
        folder = co_await lookup(&container());
    } catch (const std::exception &) {
        co_return;
    }
    if (!folder)
        co_return;
    auto router = container().read(rootRouter);
    // The router gets a shared read-only copy, independent of the list in which the record was
    // found.
    CloudFileRow row = std::make_shared<const CloudFileData>(*folder);
    spawn(router->push(MobileRouter::myFamilyDiskTask(admin), row));
}

// Takes the member out of the held disk without asking the service again; the page rebuilds from
// the changed holder. Meant to follow a confirmed removal. With no disk held it does nothing.
void removeFailyMember(ProviderContainer &container, const FamilyDiskMember &member)
{
    auto &holder = container.notifier(myFamilyDiskProvider);
    if (const auto held = holder.state())
        holder.setState(held->withoutMember(member));
}

// ---- rename sheet ------------------------------------------------------------------------------

_ShowBottomFamilyDiskRenameDialog::_ShowBottomFamilyDiskRenameDialog(FamilyDiskData disk) : m_disk(std::move(disk))
{
    setObjectName(QStringLiteral("familyRenameSheet"));
}

double _ShowBottomFamilyDiskRenameDialog::setHeight(BuildContext &, WidgetRef &)
{
    // In buildChild the spacing of 30, the field of at least 36 and the bottom margin of 16 take
    // 82 of this; the title row and the gaps share the rest. It has to grow with them.
    return 166;
}

void _ShowBottomFamilyDiskRenameDialog::buildChild(BuildContext &context, WidgetRef &)
{
    auto *column = context.layout<QVBoxLayout>();
    // A later build keeps the existing widgets, and with them the text typed so far.
    if (column->count() > 0)
        return;
    column->setContentsMargins(16, 0, 16, 16);
    auto *row = new QHBoxLayout;
    auto *close = new QToolButton(context.body());
    close->setObjectName(QStringLiteral("close"));
    setThemedIcon(close, QStringLiteral("assets/svg/close.svg"), QSize(24, 24));
    close->setAutoRaise(true);
    close->setAccessibleName(Localization::i18n(QStringLiteral("关闭")));
    // Closes without a value, which _rename treats as a cancelled rename.
    connect(close, &QToolButton::clicked, this, [this] { pop(this); });
    auto *title = new QLabel(Localization::i18n(QStringLiteral("rename")), context.body());
    title->setAlignment(Qt::AlignCenter);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto *done = new QToolButton(context.body());
    done->setObjectName(QStringLiteral("done"));
    setThemedIcon(done, QStringLiteral("assets/svg/tick.svg"), QSize(24, 24));
    setPrimaryForeground(done);
    done->setAutoRaise(true);
    done->setAccessibleName(Localization::i18n(QStringLiteral("完成")));
    connect(done, &QToolButton::clicked, this, [this] { this->done(); });
    row->addWidget(close);
    row->addWidget(title, 1);
    row->addWidget(done);
    column->addLayout(row);
    column->addSpacing(30);
    auto *field = new QLineEdit(context.body());
    field->setObjectName(QStringLiteral("name"));
    field->setText(m_disk.name);
    field->setAccessibleName(Localization::i18n(QStringLiteral("rename")));
    field->setMinimumHeight(36);
    connect(field, &QLineEdit::returnPressed, this, [this] { this->done(); });
    column->addWidget(field);
    column->addStretch(1);
    // Queued, so the focus is set once control is back in the event loop and not while the sheet
    // is still being built. With the field as context object, the call is dropped if the field is
    // destroyed first.
    QMetaObject::invokeMethod(
        field, [field] { field->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
}

// Shared by the tick and the Return key. An empty name keeps the sheet open with a hint; otherwise
// the text becomes the sheet's result, and sending it is left to _rename.
void _ShowBottomFamilyDiskRenameDialog::done()
{
    const QString text = findChild<QLineEdit *>(QStringLiteral("name"))->text();
    if (text.isEmpty()) {
        AppUtils::toast(this, QStringLiteral("内容不能为空"));
        return;
    }
    popWith(text);
}

QCoro::Task<std::optional<QString>> showBottomFamilyDiskRenameDialog(QWidget *context, FamilyDiskData disk)
{
    return showBaseBottomDialog<QString>(context, new _ShowBottomFamilyDiskRenameDialog(std::move(disk)));
}

// ---- member sheet ------------------------------------------------------------------------------

_ShowBottomMFamilyDiskMemberOperationDialog::_ShowBottomMFamilyDiskMemberOperationDialog(FamilyDiskMember member)
    : m_member(std::move(member))
{
    setObjectName(QStringLiteral("familyMemberSheet"));
}

double _ShowBottomMFamilyDiskMemberOperationDialog::setHeight(BuildContext &context, WidgetRef &)
{
    // The height of a single entry, as the sheet holds nothing but the delete button.
    return ScreenUtils::getBottomItemSingleHeight(context.window());
}

void _ShowBottomMFamilyDiskMemberOperationDialog::buildChild(BuildContext &context, WidgetRef &)
{
    auto *column = context.layout<QVBoxLayout>();
    // Keeps a later build from adding a second button.
    if (column->count() > 0)
        return;
    auto *remove = new QPushButton(QStringLiteral("  ") + Localization::i18n(QStringLiteral("delete")), context.body());
    remove->setObjectName(QStringLiteral("deleteMember"));
    remove->setAccessibleName(Localization::i18n(QStringLiteral("delete")));
    remove->setFlat(true);
    remove->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 16px; }"));
    // The text and the bin in the theme's error red.
    setForegroundFrom(remove, QPalette::BrightText);
    setThemedIcon(remove, QStringLiteral("assets/svg/delete.svg"), QSize(24, 24));
    // Expanding in both directions makes the whole sheet the button's click area.
    remove->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(remove, &QPushButton::clicked, this, [this] { spawn(deleteMember()); });
    column->addWidget(remove);
}

// Unlike the rename sheet, this one sends its operation itself and stays open until a successful
// reply; a refusal or a cancelled question leaves it as it was.
GuardedTask<> _ShowBottomMFamilyDiskMemberOperationDialog::deleteMember()
{
    GuardedTask<bool> asking = confirm(this, Localization::i18n(QStringLiteral("是否删除家庭云盘成员?")));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed)
        co_return;
    QCoro::Task<std::optional<ResponseResult>> deleting =
        operate(container().read(familyViewModelProvider), FamilyDiskOperation::deleteMember,
                Json(QString::number(m_member.memberId).toStdString()));
    const std::optional<ResponseResult> r = co_await std::move(deleting);
    if (!r || !r->success)
        co_return;
    // Updates the held disk first, so the list beneath has already lost the member when the sheet
    // closes.
    removeFailyMember(container(), m_member);
    // The window and the message are fetched before the pop, because the sheet may not outlive it;
    // the toast therefore goes to the window.
    QPointer<QWidget> window = this->window();
    const QString message = r->messageText();
    pop(this);
    AppUtils::toast(window, message);
}

QCoro::Task<> showBottomFamilyDiskMemberOperationDialog(QWidget *context, FamilyDiskMember member)
{
    QCoro::Task<std::optional<bool>> shown =
        showBaseBottomDialog<bool>(context, new _ShowBottomMFamilyDiskMemberOperationDialog(std::move(member)));
    // Waits until the sheet has closed. Its result is dropped, since the removal has been carried
    // out inside the sheet.
    co_await std::move(shown);
}

} // namespace qv
