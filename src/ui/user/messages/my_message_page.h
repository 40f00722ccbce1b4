// The user's messages: the list ("我的信息"), one message with its answer buttons, and the
// operation sheet of a row (delete). A row opens on a click; a long press (press and hold,
// right-click or the Menu key) opens its sheet. Texts from the service are plain text.
#pragma once

#include "data/message.h"
#include "framework/clock.h"
#include "framework/guarded_task.h"
#include "framework/keyed_list_model.h"
#include "framework/ui/base_state_widget.h"
#include "framework/ui/bottom_sheet.h"
#include "framework/ui/row_gestures.h"

#include <QStyledItemDelegate>

#include <chrono>
#include <memory>

class QListView;

namespace qv {

using MessageListModel = KeyedListModel<Message, qint64>;

// One row (MessageItem): the title, under it the text of a plain message, and "已读"/"未读" at
// the end in the primary colour.
class MessageItem : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class MyMessagePage : public BaseStateWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kHoldTime = RowGestures::kHoldTime;

    explicit MyMessagePage(QWidget *parent = nullptr, ProviderContainer *container = nullptr);
    QListView *listView() const { return m_list; }
    MessageListModel *model() const { return m_model; }

    GuardedTask<> clearAll();
    void openRow(int row);
    void longPressRow(int row);

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;

private:
    QListView *m_list = nullptr;
    MessageListModel *m_model = nullptr;
};

class MessageDetailsPage : public BaseStateWidget
{
    Q_OBJECT
public:
    // What the bar under the message holds.
    enum class BottomBar { joined, declined, answerButtons, empty };
    static BottomBar bottomBar(const Message &message);

    explicit MessageDetailsPage(Message message, QWidget *parent = nullptr, ProviderContainer *container = nullptr);
    const Message &message() const { return m_message; }

    GuardedTask<> deleteMessage();
    // Accepting reloads the main folder list (a joined family disk shows there) before closing.
    GuardedTask<> answer(bool accept);

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;

private:
    Message m_message;
};

class _ShowBottomMessageOperationDialog : public BaseBottomDialog
{
    Q_OBJECT
public:
    explicit _ShowBottomMessageOperationDialog(Message message, QWidget *parent = nullptr);
    GuardedTask<> deleteMessage();

protected:
    double setHeight(BuildContext &context, WidgetRef &ref) override;
    void buildChild(BuildContext &context, WidgetRef &ref) override;

private:
    Message m_message;
};

QCoro::Task<> showBottomMessageOpertaionDialog(QWidget *context, Message message);

} // namespace qv
