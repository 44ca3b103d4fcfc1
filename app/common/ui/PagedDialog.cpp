#include "app/common/ui/PagedDialog.h"

#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace klv {

PagedFrame::PagedFrame(QWidget* parent, const char* tabStripName) : QWidget(parent) {
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QLatin1String(tabStripName));
    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("pages"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->addWidget(tabs_);
    layout_->addWidget(stack_, 1);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0) emit tabActivated(index);
    });
}

void PagedFrame::setTabGap(int pixels) { layout_->setSpacing(pixels); }

void PagedFrame::addPage(const QString& key, QWidget* page, const QString& caption) {
    captions_.insert(key, caption.isEmpty() ? key : caption);
    if (!page) return;
    pages_.insert(key, page);
    order_ << page;
    stack_->addWidget(page);
    if (auto* p = qobject_cast<DialogPage*>(page)) p->setReadOnly(readOnly_);
}

QString PagedFrame::keyOf(const QWidget* page) const {
    for (auto it = pages_.cbegin(); it != pages_.cend(); ++it) {
        if (it.value() == page) return it.key();
    }
    return QString();
}

void PagedFrame::showTabs(const QStringList& keys) {
    const QSignalBlocker quiet(tabs_);
    while (tabs_->count() > 0) tabs_->removeTab(tabs_->count() - 1);
    for (const QString& key : keys) addTab(key);
}

void PagedFrame::addTab(const QString& key) {
    const QSignalBlocker quiet(tabs_);
    const int i = tabs_->addTab(captions_.value(key, key));
    tabs_->setTabData(i, key);
}

void PagedFrame::hidePage(const QString& key) {
    const int i = tabIndex(key);
    if (i < 0) return;
    const QSignalBlocker quiet(tabs_);
    tabs_->removeTab(i);
}

int PagedFrame::tabIndex(const QString& key) const {
    for (int i = 0; i < tabs_->count(); ++i) {
        if (tabs_->tabData(i).toString() == key) return i;
    }
    return -1;
}

QString PagedFrame::tabKey(int index) const { return tabs_->tabData(index).toString(); }

int PagedFrame::currentTabIndex() const { return tabs_->currentIndex(); }

void PagedFrame::selectTab(const QString& key) {
    const int i = tabIndex(key);
    if (i < 0) return;
    {
        const QSignalBlocker quiet(tabs_);
        tabs_->setCurrentIndex(i);
    }
    emit tabActivated(i);
}

QWidget* PagedFrame::shownPage() const { return stack_->isHidden() ? nullptr : stack_->currentWidget(); }

void PagedFrame::showPage(QWidget* page) {
    if (!page) {
        stack_->hide();
        return;
    }
    stack_->setCurrentWidget(page);
    stack_->show();
    fitToShown();
}

void PagedFrame::setSizeToShownPage(bool on) {
    sizeToShown_ = on;
    fitToShown();
}

void PagedFrame::fitToShown() {
    if (!sizeToShown_) return;
    // The stack measures every page but those whose size it is told to ignore.
    QWidget* shown = stack_->currentWidget();
    for (QWidget* p : order_) {
        const QSizePolicy::Policy policy = p == shown ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        p->setSizePolicy(policy, policy);
    }
    stack_->updateGeometry();
}

void PagedFrame::setReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    for (QWidget* page : order_) {
        if (auto* p = qobject_cast<DialogPage*>(page)) p->setReadOnly(readOnly);
    }
}

bool PagedFrame::isModified() const {
    for (QWidget* page : order_) {
        if (auto* p = qobject_cast<DialogPage*>(page); p && p->isModified()) return true;
    }
    return false;
}

}  // namespace klv
