// Messages to the user (notices and family-disk invitations that ask for an answer) and the
// user's feedback with the administrators' replies.
#include "dev_state.h"
#include "routes.h"

namespace qv::dev {

// Joins the family disk of an accepted invitation (family_routes.cpp).
void joinFamily(QSqlDatabase &db, std::int64_t familyId, std::int64_t userId);

namespace {

// Reads the row by column position, so a SELECT that feeds it must list the nine columns in the
// order below. is_read and result_ok go out as JSON booleans, while result stays a number:
// messageAction stores 1 for accepted and 2 for refused.
Json messageJson(Sql &q)
{
    // columns: id, title, msg, time, message_type, task_type, result, is_read, result_ok
    return Json{{"msg", q.s(2)},           {"time", q.i(3)},        {"messageId", q.i(0)},
                {"title", q.s(1)},         {"messageType", q.i(4)}, {"taskType", q.i(5)},
                {"messageResult", q.i(6)}, {"isRead", q.i(7) != 0}, {"resultOk", q.i(8) != 0}};
}

// The part of a message that the single-message handlers need. payload is JSON text or empty, and
// messageAction alone looks into it.
struct MessageRow {
    std::int64_t id = 0;
    std::int64_t taskType = 0;
    std::int64_t result = 0;
    std::string payload;
};

// Finds the message named by "data" among the caller's own. The user_id condition makes another
// user's message look just like a missing one, and it is why the handlers may afterwards update or
// delete by id alone. The reads after the check rely on refuse not returning.
MessageRow requireMessage(Ctx &ctx)
{
    const std::int64_t id = ctx.in.integerLike("data");
    Sql q(ctx.db, "SELECT id, task_type, result, payload FROM dev_messages WHERE id = ? AND user_id = ?");
    q.bind(id).bind(ctx.uid).exec();
    if (!q.next())
        refuse(codes::kNotFound, "消息不存在");
    return MessageRow{q.i(0), q.i(1), q.i(2), q.s(3)};
}

Json messages(Ctx &ctx)
{
    // There is no paging here: the reply holds the user's whole list, newest first, with the id
    // deciding between messages of the same millisecond.
    Sql q(ctx.db,
          "SELECT id, title, msg, time, message_type, task_type, result, is_read, result_ok FROM dev_messages "
          "WHERE user_id = ? ORDER BY time DESC, id DESC");
    q.bind(ctx.uid).exec();
    // Starting from an array makes a user without messages get [] and not null.
    Json list = Json::array();
    while (q.next())
        list.push_back(messageJson(q));
    return DevService::ok(std::move(list));
}

// Records the user's answer to a message that asks for one. An answer is final: once result is 1
// or 2, a second call is refused, so joinFamily cannot run again for the same message.
Json messageAction(Ctx &ctx)
{
    const MessageRow m = requireMessage(ctx);
    const bool accepted = ctx.in.object("other").boolean("resultOk");
    if (m.taskType == 0)
        refuse(codes::kBadInput, "该消息无需处理");
    if (m.result == 1 || m.result == 2)
        refuse(codes::kConflict, "该消息已处理");
    if (accepted && !m.payload.empty()) {
        // Parsing with exceptions off turns malformed text into a discarded value, for which
        // is_object() is false. Such a message is still marked as accepted, but no family is
        // joined.
        const Json payload = Json::parse(m.payload, nullptr, false);
        if (payload.is_object() && payload.contains("familyId"))
            joinFamily(ctx.db, payload["familyId"].get<std::int64_t>(), ctx.uid);
    }
    // This comes after joinFamily, so an exception there leaves the message unanswered. Accepting
    // stores result 1 and result_ok 1, refusing stores 2 and 0; both mark the message as read.
    Sql(ctx.db, "UPDATE dev_messages SET result = ?, result_ok = ?, is_read = 1 WHERE id = ?")
        .bind(accepted ? 1 : 2)
        .bind(accepted ? 1 : 0)
        .bind(m.id)
        .exec();
    return DevService::ok(accepted ? "已接受" : "已拒绝", accepted ? "已接受" : "已拒绝");
}

Json messageDelete(Ctx &ctx)
{
    const MessageRow m = requireMessage(ctx);
    Sql(ctx.db, "DELETE FROM dev_messages WHERE id = ?").bind(m.id).exec();
    return DevService::ok("已删除", "已删除");
}

Json messageRead(Ctx &ctx)
{
    const MessageRow m = requireMessage(ctx);
    Sql(ctx.db, "UPDATE dev_messages SET is_read = 1 WHERE id = ?").bind(m.id).exec();
    return DevService::ok("已读", "已读");
}

// Goes by user alone, so invitations still waiting for an answer are removed too.
Json messageClearAll(Ctx &ctx)
{
    Sql(ctx.db, "DELETE FROM dev_messages WHERE user_id = ?").bind(ctx.uid).exec();
    return DevService::ok("已清空", "已清空");
}

// Serves both queries of feedbackOperation, which must keep this column order. level tells the
// sides apart: 0 is the user's entry, 1 a reply.
Json feedbackJson(Sql &q)
{
    // columns: feedback_id, isread, level, messages, title, create_time
    return Json{{"feedbackId", q.i(0)}, {"isread", q.i(1) != 0}, {"level", q.i(2)},
                {"messages", q.s(3)},   {"title", q.s(4)},       {"createTime", q.i(5)}};
}

// Writes two rows per call, the user's entry and a canned reply, tied together by a shared
// feedback_id.
Json feedback(Ctx &ctx)
{
    const std::string title = ctx.in.text("title");
    const std::string message = ctx.in.text("message");
    // size() counts bytes of UTF-8, so a Chinese character of three bytes uses up three of the
    // 4000. The title may be empty, the message may not.
    if (message.empty() || message.size() > 4000 || title.size() > 200)
        refuse(codes::kBadInput, "反馈内容长度应为1到4000个字符");
    const std::int64_t now = nowMs();
    // feedback_id is 0 for a moment, because the row's own id is known only after the insert. The
    // statement has a name so that lastId() can be asked afterwards. isread is 1 as the user wrote
    // this text.
    Sql entry(ctx.db,
              "INSERT INTO dev_feedback (user_id, feedback_id, level, messages, title, create_time, isread) "
              "VALUES (?, 0, 0, ?, ?, ?, 1)");
    entry.bind(ctx.uid).bind(message).bind(title).bind(now).exec();
    const std::int64_t id = entry.lastId();
    // The entry's id becomes the id of the exchange: entry row 12 gets feedback_id 12, and its
    // reply, whatever its own row id, gets 12 as well.
    Sql(ctx.db, "UPDATE dev_feedback SET feedback_id = ? WHERE id = ?").bind(id).bind(id).exec();
    // The stand-in answers at once; the reply carries the entry's time, which ties the two together.
    Sql(ctx.db,
        "INSERT INTO dev_feedback (user_id, feedback_id, level, messages, title, create_time, isread) "
        "VALUES (?, ?, 1, ?, '', ?, 0)")
        .bind(ctx.uid)
        .bind(id)
        .bind("感谢您的反馈，我们会尽快处理。")
        .bind(now)
        .exec();
    return DevService::ok("反馈已提交", "反馈已提交");
}

// Operation 1 pages through the user's entries and replies together; operation 2 returns the
// replies to one entry and marks them as read.
Json feedbackOperation(Ctx &ctx)
{
    const std::int64_t operation = ctx.in.integer("operation");
    if (operation == 1) {
        const Paging p = paging(ctx.in.object("other"), 100);
        Sql count(ctx.db, "SELECT COUNT(*) FROM dev_feedback WHERE user_id = ?");
        count.bind(ctx.uid).exec();
        // Counts the rows without the page limit, so the client can tell how many pages there are.
        const std::int64_t total = count.next() ? count.i(0) : 0;
        // An entry and its canned reply share one create_time; level ASC then puts the entry
        // before its reply.
        Sql q(ctx.db,
              "SELECT feedback_id, isread, level, messages, title, create_time FROM dev_feedback "
              "WHERE user_id = ? ORDER BY create_time DESC, level ASC, id DESC LIMIT ? OFFSET ?");
        q.bind(ctx.uid).bind(p.size).bind(p.offset()).exec();
        Json list = Json::array();
        while (q.next())
            list.push_back(feedbackJson(q));
        return pageReply(std::move(list), total);
    }
    if (operation == 2) {
        const std::int64_t id = ctx.in.integerLike("feedbackId");
        Sql q(ctx.db,
              "SELECT feedback_id, isread, level, messages, title, create_time FROM dev_feedback "
              "WHERE user_id = ? AND feedback_id = ? AND level = 1 ORDER BY id");
        q.bind(ctx.uid).bind(id).exec();
        // The rows are collected before the update below, so a reply fetched for the first time
        // still shows isread as false.
        Json list = Json::array();
        while (q.next())
            list.push_back(feedbackJson(q));
        // Fetching the replies is reading them.
        Sql(ctx.db, "UPDATE dev_feedback SET isread = 1 WHERE user_id = ? AND feedback_id = ?")
            .bind(ctx.uid)
            .bind(id)
            .exec();
        // The size is taken in a statement of its own because the next one moves the list away.
        const auto total = std::int64_t(list.size());
        return pageReply(std::move(list), total);
    }
    refuse(codes::kBadInput, "参数 operation 超出范围");
}

} // namespace

// No route here is opened with auth = false, since the handlers pick their rows by ctx.uid.
void registerMessageRoutes(DevService &service)
{
    route(service, "/user/message", messages);
    route(service, "/user/message/action", messageAction);
    route(service, "/user/message/delete", messageDelete);
    route(service, "/user/message/read", messageRead);
    route(service, "/user/message/clearAll", messageClearAll);
    route(service, "/user/feedback", feedback);
    route(service, "/user/feedback/operation", feedbackOperation);
}

} // namespace qv::dev
