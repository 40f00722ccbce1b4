// Named method channels between the application and native plug-ins. A call is a method name
// with arguments, encoded by the standard method codec; the answer is a success value, an error
// (code, message, details) or "not implemented", which the caller receives as
// MissingPluginException. Messages and answers are delivered on the UI loop, never inline.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace qv {

struct MethodCall {
    QString method;
    QVariant arguments;
};

// An error that the native side answered.
class PlatformException : public std::runtime_error
{
public:
    PlatformException(QString code, QString message, QVariant details = {});
    QString code;
    QString message;
    QVariant details;
};

// No handler on the channel, or the handler does not implement the method.
class MissingPluginException : public std::runtime_error
{
public:
    explicit MissingPluginException(const QString &what);
};

// The standard method codec: method calls and answer envelopes as bytes.
class StandardMethodCodec
{
public:
    static QByteArray encodeMethodCall(const MethodCall &call);
    static MethodCall decodeMethodCall(const QByteArray &message); // throws std::invalid_argument
    static QByteArray encodeSuccessEnvelope(const QVariant &result);
    static QByteArray encodeErrorEnvelope(const QString &code, const QString &message, const QVariant &details);
    // The result of a success envelope; an error envelope throws PlatformException.
    static QVariant decodeEnvelope(const QByteArray &envelope);
};

// Carries messages between named channels. A null reply means "not implemented".
class BinaryMessenger
{
public:
    using Reply = std::function<void(const QByteArray &reply)>;
    using MessageHandler = std::function<void(const QByteArray &message, Reply reply)>;

    BinaryMessenger();
    ~BinaryMessenger();
    BinaryMessenger(const BinaryMessenger &) = delete;
    BinaryMessenger &operator=(const BinaryMessenger &) = delete;

    // The application's messenger, on which the host program registers its plug-ins. One per
    // process: this code lives in libqv_channel, which the application and the plug-ins share.
    static BinaryMessenger &instance();

    void setMessageHandler(const QString &channel, MessageHandler handler); // empty: removes
    // Posts the message to the UI loop; the reply is posted too.
    void send(const QString &channel, const QByteArray &message, Reply reply);

private:
    std::unique_ptr<QObject> m_context;
    std::shared_ptr<QHash<QString, MessageHandler>> m_handlers;
};

// The answer to one incoming call; only the first answer counts.
class MethodResult
{
public:
    explicit MethodResult(BinaryMessenger::Reply reply);
    void success(const QVariant &result = {});
    void error(const QString &code, const QString &message = {}, const QVariant &details = {});
    void notImplemented();
    bool answered() const { return m_answered; }

private:
    BinaryMessenger::Reply m_reply;
    bool m_answered = false;
};

class MethodChannel
{
public:
    using CallHandler = std::function<void(const MethodCall &call, MethodResult &result)>;

    // A channel always names its messenger: there is no default bus to fall back on.
    MethodChannel(QString name, BinaryMessenger &messenger);
    const QString &name() const { return m_name; }
    BinaryMessenger &messenger() const { return *m_messenger; }

    // Sends the call; the answer's value, or PlatformException / MissingPluginException.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {});

    // The native side: handles the calls that arrive on this channel (empty: removes).
    void setMethodCallHandler(CallHandler handler);

private:
    QString m_name;
    BinaryMessenger *m_messenger;
};

// What a plug-in registers as its channel's call handler.
class MethodCallDelegate
{
public:
    virtual ~MethodCallDelegate() = default;
    virtual void handle(const MethodCall &call, MethodResult &result) = 0;
};

// Handed to each plug-in by the host program's registration; keeps its channels and delegates
// alive for as long as it lives (the host keeps it for the whole run).
class PluginRegistrar
{
public:
    explicit PluginRegistrar(BinaryMessenger &messenger) : m_messenger(messenger) { }
    BinaryMessenger &messenger() const { return m_messenger; }
    void addMethodCallDelegate(std::shared_ptr<MethodCallDelegate> delegate, std::shared_ptr<MethodChannel> channel);

private:
    BinaryMessenger &m_messenger;
    std::vector<std::pair<std::shared_ptr<MethodCallDelegate>, std::shared_ptr<MethodChannel>>> m_delegates;
};

} // namespace qv
