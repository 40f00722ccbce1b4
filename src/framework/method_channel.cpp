/*
 * Carries method calls and their answers as bytes between a caller and a handler registered under
 * a channel name. invokeMethod encodes the call, suspends, and decodes the reply into a value or
 * an exception; setMethodCallHandler wraps the receiving side, which answers through a
 * MethodResult. Message and reply are each queued on the messenger's context object, so both need
 * a running event loop on that object's thread. A null reply means that nothing implemented the
 * method; other replies start with a tag byte for success or error.
 */
#include "framework/method_channel.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QMetaObject>

#include <coroutine>
#include <optional>

namespace qv {
namespace {

constexpr quint8 kSuccess = 0;
constexpr quint8 kError = 1;

// Writer and decoders pin the same stream version; changing it here alone could make messages
// unreadable to them.
QByteArray writeStream(const std::function<void(QDataStream &)> &fn)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    fn(out);
    return bytes;
}

// Resumes the awaiting coroutine with the reply; the messenger always answers, possibly null.
struct ReplyAwaiter {
    BinaryMessenger &messenger;
    QString channel;
    QByteArray message;
    // Shared with the reply callback, which fills it before resuming the coroutine, so
    // await_resume finds the answer in place.
    std::shared_ptr<QByteArray> reply = std::make_shared<QByteArray>();

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto out = reply;
        messenger.send(channel, message, [out, handle](const QByteArray &r) {
            *out = r;
            handle.resume();
        });
    }
    QByteArray await_resume() const { return *reply; }
};

QString missingText(const QString &method, const QString &channel)
{
    return QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel);
}

} // namespace

// The base is initialised before the members, so the what() text is built while code_ and message_
// still hold their strings; only then are they moved. Example: PlatformException(invalid-call,
// malformed method call).
PlatformException::PlatformException(QString code_, QString message_, QVariant details_)
    : std::runtime_error(
        QString(QStringLiteral("PlatformException(") + code_ + QStringLiteral(", ") + message_ + QStringLiteral(")"))
            .toStdString()),
      code(std::move(code_)), message(std::move(message_)), details(std::move(details_))
{
}

MissingPluginException::MissingPluginException(const QString &what) : std::runtime_error(what.toStdString()) { }

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall &call)
{
    return writeStream([&](QDataStream &out) { out << call.method << call.arguments; });
}

MethodCall StandardMethodCodec::decodeMethodCall(const QByteArray &message)
{
    QDataStream in(message);
    in.setVersion(QDataStream::Qt_6_4);
    MethodCall call;
    in >> call.method >> call.arguments;
    // Left-over bytes count as malformed too: a message is exactly one method name and one
    // QVariant.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        throw std::invalid_argument("malformed method call");
    return call;
}

QByteArray StandardMethodCodec::encodeSuccessEnvelope(const QVariant &result)
{
    return writeStream([&](QDataStream &out) { out << kSuccess << result; });
}

// decodeEnvelope reads the fields back in this order, so both must change together.
QByteArray StandardMethodCodec::encodeErrorEnvelope(const QString &code, const QString &message,
                                                    const QVariant &details)
{
    return writeStream([&](QDataStream &out) { out << kError << code << message << details; });
}

QVariant StandardMethodCodec::decodeEnvelope(const QByteArray &envelope)
{
    QDataStream in(envelope);
    in.setVersion(QDataStream::Qt_6_4);
    quint8 tag = 0xff;
    in >> tag;
    if (tag == kSuccess) {
        QVariant result;
        in >> result;
        if (in.status() == QDataStream::Ok)
            return result;
    } else if (tag == kError) {
        QString code, message;
        QVariant details;
        in >> code >> message >> details;
        if (in.status() == QDataStream::Ok)
            throw PlatformException(code, message, details);
    }
    // Reached with an unknown tag, and also when a known tag is followed by a body cut short,
    // because both branches above leave only if the stream is still Ok.
    throw PlatformException(QStringLiteral("invalid-envelope"), QStringLiteral("malformed answer"));
}

BinaryMessenger::BinaryMessenger()
    : m_context(std::make_unique<QObject>()), m_handlers(std::make_shared<QHash<QString, MessageHandler>>())
{
    // Deliveries run on the thread this object belongs to. With an application present that is the
    // application's thread, whichever thread built the messenger; otherwise it stays the
    // constructing thread.
    if (auto *app = QCoreApplication::instance())
        m_context->moveToThread(app->thread());
}

BinaryMessenger::~BinaryMessenger() = default;

BinaryMessenger &BinaryMessenger::instance()
{
    static BinaryMessenger messenger;
    return messenger;
}

// A channel has at most one handler: a new one replaces the earlier, an empty one unregisters the
// channel.
void BinaryMessenger::setMessageHandler(const QString &channel, MessageHandler handler)
{
    if (handler)
        m_handlers->insert(channel, std::move(handler));
    else
        m_handlers->remove(channel);
}

void BinaryMessenger::send(const QString &channel, const QByteArray &message, Reply reply)
{
    QObject *context = m_context.get();
    std::weak_ptr<QHash<QString, MessageHandler>> handlers = m_handlers;
    // The handler is looked up on delivery, not here, so one registered after send but before the
    // loop gets to the message still receives it.
    QMetaObject::invokeMethod(
        context,
        [context, handlers, channel, message, reply] {
            // The answer is posted, so the caller always resumes from the loop, not from inside send.
            auto answer = [context, reply](const QByteArray &r) {
                QMetaObject::invokeMethod(
                    context, [reply, r] { reply(r); }, Qt::QueuedConnection);
            };
            auto table = handlers.lock();
            const auto it = table ? table->constFind(channel) : QHash<QString, MessageHandler>::const_iterator();
            if (!table || it == table->constEnd()) {
                answer(QByteArray());
                return;
            }
            // A copy, so that a handler may replace or remove its own registration while it runs.
            const MessageHandler handler = it.value();
            handler(message, answer);
        },
        Qt::QueuedConnection);
}

MethodResult::MethodResult(BinaryMessenger::Reply reply) : m_reply(std::move(reply)) { }

// The first answer wins: success, error and notImplemented share the m_answered flag, and a later
// call to any of them sends nothing.
void MethodResult::success(const QVariant &result)
{
    if (std::exchange(m_answered, true))
        return;
    m_reply(StandardMethodCodec::encodeSuccessEnvelope(result));
}

void MethodResult::error(const QString &code, const QString &message, const QVariant &details)
{
    if (std::exchange(m_answered, true))
        return;
    m_reply(StandardMethodCodec::encodeErrorEnvelope(code, message, details));
}

void MethodResult::notImplemented()
{
    if (std::exchange(m_answered, true))
        return;
    m_reply(QByteArray());
}

MethodChannel::MethodChannel(QString name, BinaryMessenger &messenger)
    : m_name(std::move(name)), m_messenger(&messenger)
{
}

QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments)
{
    const QByteArray message = StandardMethodCodec::encodeMethodCall({method, arguments});
    // A named awaiter: GCC 12 destroys a temporary one twice.
    ReplyAwaiter awaiter{*m_messenger, m_name, message};
    const QByteArray reply = co_await awaiter;
    // An envelope holds at least its tag byte, so it is never null, even for a success with an
    // invalid QVariant. Null therefore comes only from a channel without a handler or from
    // notImplemented.
    if (reply.isNull())
        throw MissingPluginException(missingText(method, m_name));
    co_return StandardMethodCodec::decodeEnvelope(reply);
}

void MethodChannel::setMethodCallHandler(CallHandler handler)
{
    if (!handler) {
        m_messenger->setMessageHandler(m_name, {});
        return;
    }
    m_messenger->setMessageHandler(m_name, [handler](const QByteArray &message, BinaryMessenger::Reply reply) {
        MethodResult result(reply);
        MethodCall call;
        // A call that cannot be decoded never reaches the handler; the caller sees a
        // PlatformException with code invalid-call.
        try {
            call = StandardMethodCodec::decodeMethodCall(message);
        } catch (const std::invalid_argument &) {
            result.error(QStringLiteral("invalid-call"), QStringLiteral("malformed method call"));
            return;
        }
        // The handler has to answer before it returns, since an unanswered result is closed as not
        // implemented right after.
        handler(call, result);
        // Every call is answered; a handler that said nothing did not implement the method.
        if (!result.answered())
            result.notImplemented();
    });
}

void PluginRegistrar::addMethodCallDelegate(std::shared_ptr<MethodCallDelegate> delegate,
                                            std::shared_ptr<MethodChannel> channel)
{
    // The channel's handler keeps only this plain pointer; the entry stored in m_delegates is what
    // holds the delegate for it, and must outlast the registration.
    MethodCallDelegate *d = delegate.get();
    channel->setMethodCallHandler([d](const MethodCall &call, MethodResult &result) { d->handle(call, result); });
    m_delegates.emplace_back(std::move(delegate), std::move(channel));
}

} // namespace qv
