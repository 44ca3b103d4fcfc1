// The tests' guard against a modal window nobody answers: the window is closed and the test
// that left it fails, saying what the window was.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDialog>

#include "platform/prompt/ui/WidgetPrompt.h"
#include "support/UnansweredModal.h"

using namespace klv;
using namespace std::chrono_literals;

namespace {

class UnansweredModal : public ::testing::Test {
protected:
    void SetUp() override { previous_ = klvtest::SetUnansweredModalLimit(300ms); }
    void TearDown() override { klvtest::SetUnansweredModalLimit(previous_); }

    static void askNobodyAnswers() {
        WidgetPrompt prompt;
        MessageRequest r{QStringLiteral("Nobody answers this.")};
        r.buttons = MsgButtons::YesNo;
        EXPECT_EQ(prompt.message(r), MsgResult::No) << "closed as Escape closes it";
    }
    static void showDialogNobodyCloses() {
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("Left open"));
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    }

private:
    std::chrono::milliseconds previous_{};
};

TEST_F(UnansweredModal, AMessageBoxNobodyAnswersIsClosedAndFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(askNobodyAnswers(), "QMessageBox \"Klv\" saying \"Nobody answers this.\"");
}

TEST_F(UnansweredModal, ADialogNobodyClosesIsClosedAndFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(showDialogNobodyCloses(), "QDialog \"Left open\"");
}

}  // namespace
