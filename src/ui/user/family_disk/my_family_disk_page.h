// The family disk's home page ("/myFamilyDisk"): the disk with its icon, name, size and running
// cloud-download tasks, and its members with their roles. The administrator (the first member
// named as the signed-in user, worked out at every build) renames the disk, resets its icon,
// invites, changes roles, removes members and deletes the disk; anybody else may leave it. The
// service guards every one of these; the page only offers what the role allows.
//
// Members are a list model with a painted row; a row's role button answers a click or Enter, its
// removal a press-and-hold, a right-click or the Menu key. Names are plain text.
#pragma once

#include "data/cloud_file_entity.h"
#include "data/family_disk_data.h"
#include "framework/clock.h"
#include "framework/guarded_task.h"
#include "framework/keyed_list_model.h"
#include "framework/ui/base_state_widget.h"
#include "framework/ui/bottom_sheet.h"
#include "framework/ui/row_gestures.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QListView>
#include <QStyledItemDelegate>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace qv {

class Ximage;

// Who the signed-in user is on the disk: the first member whose name is the nickname.
struct FamilyDiskSelf {
    int index = -1; // in members, -1: none
    bool admin = false;
    static FamilyDiskSelf of(const FamilyDiskData &disk, const std::optional<QString> &nickname);
};

class FamilyDiskMemberListModel : public KeyedListModel<FamilyDiskMember, qint64>
{
    Q_OBJECT
public:
    // MemberRole: the member record. AvatarRole: the member's picture once the image loader has
    // it (a null image until then).
    enum Roles { MemberRole = RecordRole, IsSelfRole = Qt::UserRole + 64, RoleTextRole, AvatarRole };
    static constexpr int kAvatarSize = 30;
    explicit FamilyDiskMemberListModel(QObject *parent = nullptr);

    // Rows whose member changed get dataChanged, every row when who the user is changed; a
    // removal or an insertion moves rows. Each new avatar address is loaded once; its rows
    // change when the picture comes.
    void setMembers(const QList<FamilyDiskMember> &members, const QString &nickname, bool admin);
    const FamilyDiskMember &member(int row) const { return at(row); }
    bool isSelf(int row) const;
    bool admin() const { return m_admin; }

    QVariant data(const QModelIndex &index, int role) const override;

Q_SIGNALS:
    // An avatar load ended (with a picture or without).
    void avatarSettled(const QString &address);

private:
    void loadAvatars();
    GuardedTask<> loadAvatar(QString address);

    QString m_nickname;
    bool m_admin = false;
    QHash<QString, QImage> m_avatars; // loaded, by address
    QSet<QString> m_asked;
};

class FamilyDiskMemberDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 52;
    static constexpr int kRoleWidth = 72;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Where a row's role button is.
    static QRect roleRect(const QRect &row);
};

// The member list: roleTapped for the role button, held for a long press on a row.
class FamilyDiskMemberList : public QListView
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kHoldTime = RowGestures::kHoldTime;
    explicit FamilyDiskMemberList(FamilyDiskMemberListModel *model, QWidget *parent = nullptr);
    FamilyDiskMemberListModel *members() const { return m_model; }

Q_SIGNALS:
    void roleTapped(int row, QRect globalButton);
    void held(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    FamilyDiskMemberListModel *m_model;
};

// Finds the family's cloud-download folder for the task line; none: the line does nothing.
using FamilyTaskFolderLookup = std::function<QCoro::Task<std::optional<CloudFileData>>(ProviderContainer *container)>;
// The transfer tab's task list, else the service's first page.
QCoro::Task<std::optional<CloudFileData>> findFamilyTaskFolder(ProviderContainer *container);
// The look-up the page uses: findFamilyTaskFolder (tests override it).
extern const Provider<FamilyTaskFolderLookup> familyTaskFolderSeam;

class MyFamilyDiskPage : public BaseStateWidget
{
    Q_OBJECT
public:
    explicit MyFamilyDiskPage(QWidget *parent = nullptr);

    // The loaded disk and who the user is on it, as the latest build saw them.
    const std::optional<FamilyDiskData> &disk() const { return m_disk; }
    bool isAdmin() const { return m_self.admin; }
    FamilyDiskMemberList *memberList() const { return m_members; }

    // One per control.
    GuardedTask<> load();
    GuardedTask<> invite();
    GuardedTask<> exitFamilyDisk();
    GuardedTask<> _changeRole(int row, QRect anchor);
    GuardedTask<> _deleteFamilyDisk();
    GuardedTask<> _rename();
    GuardedTask<> _changeIcon();
    QCoro::Task<> openMemberSheet(int row);
    GuardedTask<> openTasks();

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;

private:
    void makeWidgets(BuildContext &context);
    void showIcon(const QString &icon);

    std::optional<FamilyDiskData> m_disk;
    FamilyDiskSelf m_self;
    QToolButton *m_invite = nullptr;
    QWidget *m_content = nullptr;
    QPushButton *m_iconButton = nullptr;
    QWidget *m_iconImage = nullptr;
    QString m_iconShown;
    bool m_iconMade = false;
    QPushButton *m_name = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_size = nullptr;
    QPushButton *m_tasks = nullptr;
    FamilyDiskMemberList *m_members = nullptr;
    QPushButton *m_exit = nullptr;
};

// Replaces the held disk by a copy without the first member equal to member.
void removeFailyMember(ProviderContainer &container, const FamilyDiskMember &member);

class _ShowBottomFamilyDiskRenameDialog : public BaseBottomDialog
{
    Q_OBJECT
public:
    explicit _ShowBottomFamilyDiskRenameDialog(FamilyDiskData disk);
    void done();

protected:
    double setHeight(BuildContext &context, WidgetRef &ref) override;
    void buildChild(BuildContext &context, WidgetRef &ref) override;

private:
    FamilyDiskData m_disk;
};

class _ShowBottomMFamilyDiskMemberOperationDialog : public BaseBottomDialog
{
    Q_OBJECT
public:
    explicit _ShowBottomMFamilyDiskMemberOperationDialog(FamilyDiskMember member);
    GuardedTask<> deleteMember();

protected:
    double setHeight(BuildContext &context, WidgetRef &ref) override;
    void buildChild(BuildContext &context, WidgetRef &ref) override;

private:
    FamilyDiskMember m_member;
};

// The new name, or none.
QCoro::Task<std::optional<QString>> showBottomFamilyDiskRenameDialog(QWidget *context, FamilyDiskData disk);
QCoro::Task<> showBottomFamilyDiskMemberOperationDialog(QWidget *context, FamilyDiskMember member);

} // namespace qv
