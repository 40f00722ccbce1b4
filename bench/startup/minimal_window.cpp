// The yardstick of the start-up benchmark: a Qt Widgets program that shows one window of the
// client's size with the texts of the client's first screen (the sign-in form), so that both
// programs load and shape the same fonts; measured the same way.
#include "startup_probe.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1200, 800);
    auto *content = new QWidget(&window);
    content->setObjectName(QStringLiteral("form"));
    content->resize(window.size());
    auto *form = new QVBoxLayout(content);
    form->addWidget(new QLabel(QStringLiteral("登录"), content));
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
    window.show();
    return app.exec();
}
