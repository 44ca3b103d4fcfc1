// The explorer window shown over one of the explorer's catalogue fixtures, with its tree and list.
#pragma once

#include <QTest>
#include <QTreeView>
#include <memory>

#include "app/explorer/ui/Form1.h"
#include "support/Widgets.h"

namespace explorertest {

template <typename Base>
class WithForm1 : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        form = std::make_unique<klv::Form1>();
        form->resize(900, 500);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        tree = klvtest::Child<QTreeView>(*form, "TreeView1");
        list = klvtest::Child<QTreeView>(*form, "List1");
    }
    void TearDown() override {
        form.reset();
        Base::TearDown();
    }

    std::unique_ptr<klv::Form1> form;
    QTreeView* tree = nullptr;
    QTreeView* list = nullptr;
};

}  // namespace explorertest
