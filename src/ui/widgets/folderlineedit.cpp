#include "ui/widgets/folderlineedit.h"

#include <wyndesktopapp/animators/wynstylelookup.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynwidget.h>
#include <wyndesktopapp/wynui.h>

#include <QDir>
#include <QFileInfo>

namespace {
constexpr int PlainLineEditType = 21;
constexpr int WhiteColorRole = 27;
} // namespace

FolderLineEdit::FolderLineEdit(bool editable, const QString& path, QWidget* parent)
    : WynLineEdit(parent)
{
    const WynStyle& style = WynStyleLookup::theme();
    style.polishLineEdit(this, PlainLineEditType, 32767);
    m_folderButton = addButton(QStringLiteral(":/svg/folder-16.svg"));
    connect(m_folderButton, &WynButton::clicked, this, [this] { onFolderButtonClicked(); });
    setReadOnly(!editable);
    WynWidget::setBackgroundColor(this, editable ? style.color(WhiteColorRole) : QColor(Qt::transparent));
    setPath(path);
}

FolderLineEdit::~FolderLineEdit() = default;

bool FolderLineEdit::setPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    m_path = path;
    setText(QDir::toNativeSeparators(info.isDir() ? info.absoluteFilePath() : info.absolutePath()));
    return true;
}

QString FolderLineEdit::path() const
{
    return text();
}

QString FolderLineEdit::storedPath() const
{
    return m_path;
}

void FolderLineEdit::setButtonToolTip(const QString& toolTip)
{
    m_folderButton->setToolTip(toolTip);
}

WynButton* FolderLineEdit::folderButton() const
{
    return m_folderButton;
}

void FolderLineEdit::onFolderButtonClicked()
{
    WynUi* ui = WynUi::instance();
    if (!ui)
        return;
    if (isReadOnly()) {
        ui->openLinkInExplorer(m_path);
        return;
    }
    const QString chosen = ui->getExistingDirectory(m_dialogTitle, text());
    if (!chosen.isEmpty())
        setPath(chosen);
}
