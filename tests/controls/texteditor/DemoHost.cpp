#include "DemoHost.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "controls/texteditor/txtCtrl.h"
#include "platform/prompt/ui/WidgetPrompt.h"

DemoHost::DemoHost() {
    setWindowTitle(QStringLiteral("Editor host"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Title:"), this));
    other_ = new QLineEdit(this);
    other_->setObjectName(QStringLiteral("other"));
    layout->addWidget(other_);
    layout->addWidget(new QLabel(QStringLiteral("Description:"), this));
    txtCtrl1_ = new txtCtrl(this);
    txtCtrl1_->setObjectName(QStringLiteral("txtCtrl1"));
    txtCtrl1_->setMinimumSize(txtCtrl1_->MinWidth() / 15, txtCtrl1_->MinHeight() / 15);
    layout->addWidget(txtCtrl1_, 1);
    connect(txtCtrl1_, &txtCtrl::GotFocus, this, [this] { ++touches_; });
    resize(460, 360);
}

void DemoHost::UseWidgetPrompt() { klv::InstallWidgetPrompt(); }
