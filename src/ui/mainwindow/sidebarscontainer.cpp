/*
 * Lays out the left bar, a placeholder and the right bar in one row and reports the space between
 * the bars. Only the placeholder has a stretch factor, so it takes the width the bars leave. Its
 * watcher turns geometry changes into viewerAvailableGeometryChanged.
 */
#include "ui/mainwindow/sidebarscontainer.h"

#include "ui/mainwindow/leftsidebar.h"
#include "ui/mainwindow/rightsidebar.h"

#include <wyndesktopapp/eventfilters/wyngeometrywatcher.h>

#include <QHBoxLayout>

class SideBarsContainer::Private {
public:
    LeftSideBar* leftSideBar = nullptr;
    QWidget* placeholder = nullptr;
    RightSideBar* rightSideBar = nullptr;
    QRect lastGeometry;
};

SideBarsContainer::SideBarsContainer(QWidget* parent)
    : QWidget(parent)
    , d(new Private)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    d->leftSideBar = new LeftSideBar(this);
    layout->addWidget(d->leftSideBar, 0);
    d->placeholder = new QWidget;
    layout->addWidget(d->placeholder, 1);
    d->rightSideBar = new RightSideBar(this);
    layout->addWidget(d->rightSideBar, 0);
    auto* watcher = new WynGeometryWatcher(d->placeholder);
    connect(watcher, &WynGeometryWatcher::geometryChanged, this, [this](const QRect& r) {
        // A repeated rectangle ends here. The new one is stored before the emit, so a slot that
        // causes another layout pass is already compared with the rectangle it was told about.
        if (r == d->lastGeometry)
            return;
        d->lastGeometry = r;
        emit viewerAvailableGeometryChanged(r);
    });
    d->placeholder->setObjectName(QStringLiteral("ViewerMaskPlaceholder (transparent widget between sidebars)"));
    setObjectName(QStringLiteral("SideBarsContainer"));
}

SideBarsContainer::~SideBarsContainer() = default;

LeftSideBar* SideBarsContainer::leftSideBar() const
{
    return d->leftSideBar;
}

RightSideBar* SideBarsContainer::rightSideBar() const
{
    return d->rightSideBar;
}

QWidget* SideBarsContainer::placeholder() const
{
    return d->placeholder;
}

void SideBarsContainer::translateUi()
{
    d->leftSideBar->translateUi();
    d->rightSideBar->translateUi();
}
