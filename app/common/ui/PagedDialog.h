// The frame of a dialog with pages: a tab strip over a stack of pages, each page known by a key,
// and the pages' common questions (read-only, anything modified). Window kit: no program window.
#pragma once

// A page is any widget; a DialogPage also answers the frame's questions. A page may exist without
// a tab (hidden): the dialog decides which tabs the strip shows and which page a tab shows, so a
// tab may lead to another page than its own. Changing the tabs by code never runs the dialog's
// tab handler; selectTab() runs it once, also for the tab already selected.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace klv {

// One page of a paged dialog: shows what its dialog loaded, locks itself on a read-only
// catalogue and says whether the user changed it.
class DialogPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual void setReadOnly(bool readOnly) { Q_UNUSED(readOnly); }
    // Whether the user changed the page since it was last filled.
    virtual bool isModified() const { return false; }

signals:
    // The user changed something on the page.
    void changed();
};

class PagedFrame : public QWidget {
    Q_OBJECT
public:
    // The tab strip is named tabStripName, the stack of pages "pages".
    explicit PagedFrame(QWidget* parent = nullptr, const char* tabStripName = "TabStrip1");

    QTabBar* tabBar() const { return tabs_; }
    // The space between the tab strip and the pages.
    void setTabGap(int pixels);

    // Adds a page under key, captioned caption in the tab strip (the key when empty). The page
    // gets no tab until showTabs() or addTab() gives it one. A null page: the tab leads to no
    // page (its dialog does the work itself).
    void addPage(const QString& key, QWidget* page, const QString& caption = QString());
    QWidget* page(const QString& key) const { return pages_.value(key); }
    QString keyOf(const QWidget* page) const;

    // The tab strip shows the tabs of keys, in this order.
    void showTabs(const QStringList& keys);
    void addTab(const QString& key);
    // The page's tab goes; the page stays.
    void hidePage(const QString& key);
    int tabIndex(const QString& key) const;
    QString tabKey(int index) const;
    QString currentTabKey() const { return tabKey(currentTabIndex()); }
    int currentTabIndex() const;
    // Selects the tab of key and runs the tab handler (tabActivated) even when it was selected.
    void selectTab(const QString& key);

    // The page shown; null while none is.
    QWidget* shownPage() const;
    // Shows the page; null shows none (the pages take no room).
    void showPage(QWidget* page);
    // The pages take the room of the page shown rather than of the largest, so a dialog of a
    // fixed size is as large as the page it shows.
    void setSizeToShownPage(bool on);

    // Every DialogPage locked or freed.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return readOnly_; }
    // Whether any DialogPage was changed by the user.
    bool isModified() const;

signals:
    // The user chose the tab at index, or selectTab() chose it.
    void tabActivated(int index);

private:
    void fitToShown();

    QTabBar* tabs_;
    QStackedWidget* stack_;
    QVBoxLayout* layout_;
    QHash<QString, QWidget*> pages_;
    QHash<QString, QString> captions_;
    QList<QWidget*> order_;
    bool readOnly_ = false;
    bool sizeToShown_ = false;
};

}  // namespace klv
