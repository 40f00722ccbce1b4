// The yardstick of the start-up benchmarks: a Qt Widgets program that shows one window of the
// client's size with the texts of the client's first screen (the sign-in form, its title in the
// title's bold face), so that both programs load and shape the same fonts; measured the same way.
// After its first frame it loads what the client has loaded by the time its idle memory is read
// (client_libraries.cpp): libcurl with TLS, and with --signed-in the keyring client and SQLite.
//   bench_startup_window [--signed-in]
#include "startup_probe.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

// Opens the client's libraries once the window has drawn its first frame.
class AfterFirstFrame : public QObject
{
public:
    explicit AfterFirstFrame(bool signedIn) : m_signedIn(signedIn) { }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && !m_done) {
            m_done = true;
            QMetaObject::invokeMethod(
                this, [this] { load(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void load()
    {
        QLibrary module(QStringLiteral(QV_CLIENT_LIBRARIES));
        using Load = void (*)(bool);
        if (const auto fn = reinterpret_cast<Load>(module.resolve("qvbenchLoadClientLibraries")))
            fn(m_signedIn);
        else
            std::fprintf(stderr, "%s\n", qPrintable(module.errorString()));
    }

    bool m_signedIn;
    bool m_done = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool signedIn = argc > 1 && std::strcmp(argv[1], "--signed-in") == 0;
    QWidget window;
    window.resize(1200, 800);
    auto *content = new QWidget(&window);
    content->setObjectName(QStringLiteral("form"));
    content->resize(window.size());
    auto *form = new QVBoxLayout(content);
    auto *title = new QLabel(QStringLiteral("登录"), content);
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    titleFont.setBold(true);
    title->setFont(titleFont);
    form->addWidget(title);
    auto *account = new QLineEdit(content);
    account->setPlaceholderText(QStringLiteral("账号或邮箱"));
    form->addWidget(account);
    form->addWidget(new QPushButton(QStringLiteral("历史账号"), content));
    auto *password = new QLineEdit(content);
    password->setPlaceholderText(QStringLiteral("密码"));
    password->setEchoMode(QLineEdit::Password);
    form->addWidget(password);
    form->addWidget(new QCheckBox(QStringLiteral("我已阅读并同意《用户协议》和《隐私政策》"), content));
    form->addWidget(new QPushButton(QStringLiteral("找回密码"), content));
    form->addWidget(new QPushButton(QStringLiteral("没有账号?去注册"), content));
    form->addWidget(new QPushButton(QStringLiteral("登录"), content));
    StartupProbe probe({QStringLiteral("form")});
    app.installEventFilter(&probe);
    AfterFirstFrame libraries(signedIn);
    app.installEventFilter(&libraries);
    window.show();
    return app.exec();
}
