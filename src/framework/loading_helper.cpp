#include "framework/loading_helper.h"

#include <QDebug>

namespace qv {

namespace {

class HeadlessOverlay : public LoadingOverlay
{
public:
    void show(const QString &text) override
    {
        m_text = text;
        m_showing = true;
    }
    void dismiss() override { m_showing = false; }
    bool isShowing() const override { return m_showing; }
    QString text() const override { return m_text; }

private:
    QString m_text;
    bool m_showing = false;
};

class QDebugConsole : public DebugConsole
{
public:
    void print(const QString &line) override { qDebug().noquote() << line; }
};

} // namespace

template <> std::shared_ptr<LoadingOverlay> makeDefaultPlatform<LoadingOverlay>()
{
    return std::make_shared<HeadlessOverlay>();
}

QCoro::Task<> LoadingHelper::dismiss()
{
    hide();
    co_return;
}

template <> std::shared_ptr<DebugConsole> makeDefaultPlatform<DebugConsole>()
{
    return std::make_shared<QDebugConsole>();
}

void LoadingHelper::print(const QString &line)
{
    Platform<DebugConsole>::get().print(line);
}

QString LoadingHelper::showOrThrow(const std::optional<QString> &showMessage)
{
    const QString text = showMessage ? *showMessage : Localization::i18n(QStringLiteral("loading"));
    try {
        Platform<LoadingOverlay>::get().show(text);
    } catch (...) {
        // Whatever type show threw, the overlay is dismissed and the caller gets RequestFailed.
        // showLoading calls this first, so it then ends without awaiting its call.
        const QString failure = errorText(std::current_exception());
        hide();
        print(failure);
        throw RequestFailed(failure.toStdString());
    }
    return text;
}

} // namespace qv
