// A sheet that asks the toolkit for its title: the check must name this file and line.
void Sheet::build()
{
    m_title->setText(tr("newCreateFolder"));
    m_hint->setText(Localization::i18n(QStringLiteral("新建文件夹")));
}
