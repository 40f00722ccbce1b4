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

LoadingOverlay *g_overlay = nullptr;
std::function<void(const QString &)> g_sink;

} // namespace

LoadingOverlay &LoadingOverlay::instance()
{
    static HeadlessOverlay headless;
    return g_overlay ? *g_overlay : headless;
}

void LoadingOverlay::setInstance(LoadingOverlay *overlay)
{
    g_overlay = overlay;
}

QCoro::Task<> LoadingHelper::dismiss()
{
    hide();
    co_return;
}

void LoadingHelper::setDebugSink(std::function<void(const QString &)> sink)
{
    g_sink = std::move(sink);
}

void LoadingHelper::print(const QString &line)
{
    if (g_sink)
        g_sink(line);
    else
        qDebug().noquote() << line;
}

QString LoadingHelper::showOrThrow(const std::optional<QString> &showMessage)
{
    const QString text = showMessage ? *showMessage : Localization::i18n(QStringLiteral("loading"));
    try {
        LoadingOverlay::instance().show(text);
    } catch (...) {
        const QString failure = errorText(std::current_exception());
        hide();
        print(failure);
        throw RequestFailed(failure.toStdString());
    }
    return text;
}

} // namespace qv
