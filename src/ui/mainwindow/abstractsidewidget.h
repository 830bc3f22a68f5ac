#pragma once
// Base of every page shown in a side bar's pages stack. A page has a title that the hosting bar
// shows in its title line (titleChanged), announces its enabled state (enabledChanged), may put its
// content into a scrolling body, and merges bursts of change notifications into one updateContent()
// 200 ms after the last startUpdateTimer(). It follows the current document and is disabled while no
// valid document is open.
//
// A subclass fills contentLayout(), overrides title() and updateContent(), and calls the base's
// translateUi() (which announces the title) from its own; one whose title changes at run time calls
// updateTitle(). An overridden onDocWrapperChanged() calls the base's as well.

#include "core/docwrapperdependent.h"

#include <QPalette>
#include <QWidget>

#include <memory>

class QAbstractItemView;
class QVBoxLayout;

class AbstractSideWidget : public QWidget, public DocWrapperDependent {
    Q_OBJECT
public:
    // withScrollArea: the content lies in a frameless scroll area that resizes it.
    explicit AbstractSideWidget(bool withScrollArea, QWidget* parent = nullptr);
    ~AbstractSideWidget() override;

    // Zero margins and spacing; on the scrolling body when there is one, else on the page.
    QVBoxLayout* contentLayout() const;
    // (Re)starts the 200 ms single-shot timer of updateContent().
    void startUpdateTimer();
    // The timer's delay instead of 200 ms (tests drive the merging with it); a running timer
    // starts again with it.
    void setUpdateDelay(int ms);
    // An updateContent() is due.
    bool isUpdatePending() const;
    // Announces title() again.
    void updateTitle();
    // Gives an item view on the page the side pages' look; safe to repeat on the same view.
    void setupView(QAbstractItemView* view);
    static QPalette itemViewPalette(QWidget* page);

    // Announces the title; subclasses set their texts and call it.
    virtual void translateUi();
    virtual QString title() const;
    // Refreshes the page from its data; nothing in the base.
    virtual void updateContent();

signals:
    void titleChanged(QString value);
    void enabledChanged(bool value);

protected:
    bool event(QEvent* event) override;
    // Enabled exactly while a valid document is followed; announces the title.
    void onDocWrapperChanged() override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
