/*
 * Drives the login, create-login and change-password dialogs with simulated keys and mouse clicks,
 * then checks their widgets, their results and the users stored in the database file. The tests
 * share a fixture that makes a database current before a window works on it. Messages raised by
 * the windows are answered from a scripted prompt, so an answer has to be queued before the key or
 * click that raises the message. A modal window blocks its caller, so the tests that meet one post
 * a timer first and act from inside the modal loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/database/dbclass.h"
#include "app/database/frmdlgconnectDB.h"
#include "app/database/logins/LoginStep.h"
#include "app/database/logins/UserLogins.h"
#include "app/database/logins/ui/FrmChangePwd.h"
#include "app/database/logins/ui/FrmCreateLogin.h"
#include "app/database/logins/ui/PasswordMenu.h"
#include "app/database/logins/ui/frmLogin.h"
#include "app/database/settings/KlvSettings.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/fso/Fso.h"
#include "platform/shell/SpecialFolders.h"
#include "support/DbFixture.h"
#include "support/Widgets.h"

using namespace klv;

namespace {

// One expected child widget, looked up by object name. A line edit is checked against tip,
// maxLength and secret, a push button against text and tip.
struct Control {
    const char* name;
    const char* text;  // button caption; empty for boxes
    const char* tip;
    // Zero leaves the limit unchecked, as for txtlogin in the change window, which is read-only.
    int maxLength;  // boxes only
    bool secret;
};

// Tries each name as a line edit, then as a push button; a name that is neither is a failure, and
// the loop goes on to the next row. It has to run on a window nobody has typed into, because boxes
// are expected to be empty.
void checkControls(QWidget& window, const char* caption, std::initializer_list<Control> controls,
                   const QStringList& labels) {
    EXPECT_EQ(window.windowTitle(), QLatin1String(caption));
    for (const Control& c : controls) {
        if (auto* edit = window.findChild<QLineEdit*>(QLatin1String(c.name))) {
            EXPECT_EQ(edit->toolTip(), QLatin1String(c.tip)) << c.name;
            if (c.maxLength > 0) {
                EXPECT_EQ(edit->maxLength(), c.maxLength) << c.name;
            }
            // Compares two booleans, so a box that hides its text without being marked secret
            // fails as well.
            EXPECT_EQ(edit->echoMode() == QLineEdit::Password, c.secret) << c.name;
            EXPECT_TRUE(edit->text().isEmpty()) << c.name;
        } else if (auto* button = window.findChild<QPushButton*>(QLatin1String(c.name))) {
            EXPECT_EQ(button->text(), QLatin1String(c.text)) << c.name;
            EXPECT_EQ(button->toolTip(), QLatin1String(c.tip)) << c.name;
        } else {
            ADD_FAILURE() << "no control " << c.name;
        }
    }
    // The labels are compared as one ordered list: an extra, missing or reordered label fails, not
    // just a changed text.
    QStringList shown;
    for (auto* label : window.findChildren<QLabel*>()) shown << label->text();
    EXPECT_EQ(shown, labels);
}

class LoginWindows : public klvtest::DbFixture {
protected:
    // Focus checks through QApplication::focusWidget() need an active window, so tests that follow
    // the focus call this first. It returns void because ASSERT_TRUE cannot be used in a function
    // that returns a value.
    void showActive(QWidget& w) {
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    // Gives a current database that already holds one login and returns its path, so the test can
    // read the users back. The password is passed twice, as password and confirmation.
    QString withLogin(const QString& name, const QString& password) {
        const QString p = makeDatabase(QStringLiteral("cab.klv"));
        makeCurrent(p);
        EXPECT_EQ(CreateLoginOk(name, password, password), LoginWindowAction::Close);
        dbstate().CurrentLoginName = name;
        // Creating the login reports to the host. Clearing that leaves only the news the test
        // itself causes, which can then be compared as a whole list.
        host.loginNews.clear();
        return p;
    }
};

// Texts are compared letter for letter, so a change of wording in a window needs the same change
// here.
TEST_F(LoginWindows, ControlsCarryTheirNamesTextsAndLimits) {
    frmLogin login;
    checkControls(login, "Login",
                  {{"TxtLogin", "", "Enter login name.", 20, false},
                   {"TxtPassword", "", "Enter password.", 14, true},
                   {"cmdOK", "&Ok", "Press to login.", 0, false},
                   {"cmdCancel", "&Cancel", "Press to cancel and exit.", 0, false}},
                  {QStringLiteral("Login Name:"), QStringLiteral("Password:")});
    // Both boxes are still empty, so there is nothing to log in with.
    EXPECT_FALSE(klvtest::Child<QPushButton>(login, "cmdOK")->isEnabled());

    FrmCreateLogin create;
    checkControls(
        create, "Login/Password",
        {{"TxtLogin", "", "Enter login name.", 20, false},
         {"txtPassword", "", "Enter desired password.", 14, true},
         {"TxtRePassword", "", "Re-enter desired password.", 14, true},
         {"cmdOK", "&Ok", "Press to assign login name and passowrd.", 0, false},
         {"cmdCancel", "&Cancel", "Press to cancel and exit.", 0, false}},
        {QStringLiteral("Login Name:"), QStringLiteral("Password:"), QStringLiteral("Confirm Password:")});
    EXPECT_FALSE(klvtest::Child<QPushButton>(create, "cmdOK")->isEnabled());

    FrmChangePwd change;  // no current database: the load stops early
    checkControls(change, "Change/Remove Password",
                  {{"txtlogin", "", "Enter assigned login name.", 0, false},
                   {"TxtOldPwd", "", "Enter current assigned password", 14, true},
                   {"TxtNewPwd", "", "Enter new password.", 14, true},
                   {"txtRePwd", "", "Re-enter new password.", 14, true},
                   {"cmdOK", "&Ok", "Press to assign new password.", 0, false},
                   {"cmdCancel", "&Cancel", "Press to cancel and exit.", 0, false}},
                  {QStringLiteral("Login Name:"), QStringLiteral("Current Password:"),
                   QStringLiteral("New Password:"), QStringLiteral("Confirm New Password:")});
    EXPECT_TRUE(klvtest::Child<QLineEdit>(change, "txtlogin")->isReadOnly());
    EXPECT_FALSE(klvtest::Child<QPushButton>(change, "cmdOK")->isEnabled());
}

TEST_F(LoginWindows, LoginOkNeedsBothBoxes) {
    // All four combinations of empty and filled boxes; only the last one enables OK.
    const struct {
        const char* name;
        const char* password;
        bool enabled;
    } cases[] = {{"", "", false}, {"bob", "", false}, {"", "pw", false}, {"bob", "pw", true}};
    for (const auto& c : cases) {
        // A new window per case, so no text carries over. An empty string sends no keys and leaves
        // its box untouched.
        frmLogin w;
        QTest::keyClicks(klvtest::Child<QLineEdit>(w, "TxtLogin"), QLatin1String(c.name));
        QTest::keyClicks(klvtest::Child<QLineEdit>(w, "TxtPassword"), QLatin1String(c.password));
        EXPECT_EQ(klvtest::Child<QPushButton>(w, "cmdOK")->isEnabled(), c.enabled)
            << c.name << "/" << c.password;
    }
}

// The Enter key takes another route than the OK button: in the password box it accepts the window
// although OK is disabled for lack of a name.
TEST_F(LoginWindows, EnterMovesToThePasswordAndThereLogsInEvenWithoutAName) {
    frmLogin w;
    showActive(w);
    klvtest::Child<QLineEdit>(w, "TxtLogin")->setFocus();
    QTest::keyClick(klvtest::Child<QLineEdit>(w, "TxtLogin"), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), klvtest::Child<QLineEdit>(w, "TxtPassword"));
    EXPECT_TRUE(w.isVisible());
    QTest::keyClicks(klvtest::Child<QLineEdit>(w, "TxtPassword"), QStringLiteral("pw"));
    // Asserted because the next key press proves nothing if OK happens to be enabled.
    ASSERT_FALSE(klvtest::Child<QPushButton>(w, "cmdOK")->isEnabled());
    QTest::keyClick(klvtest::Child<QLineEdit>(w, "TxtPassword"), Qt::Key_Return);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // Taking the entry moves the password out: the box is empty afterwards, and a second call
    // gives an empty password.
    const LoginEntry e = w.takeEntry();
    EXPECT_EQ(e.loginName, QString());
    EXPECT_EQ(e.password, QStringLiteral("pw"));
    EXPECT_TRUE(klvtest::Child<QLineEdit>(w, "TxtPassword")->text().isEmpty());
    EXPECT_TRUE(w.takeEntry().password.isEmpty());  // the window keeps no copy
}

// Text that was typed but not confirmed must not leave the window when it is closed.
TEST_F(LoginWindows, ClosingTheLoginWindowGivesAnEmptyEntry) {
    frmLogin w;
    showActive(w);
    QTest::keyClicks(klvtest::Child<QLineEdit>(w, "TxtLogin"), QStringLiteral("bob"));
    QTest::keyClicks(klvtest::Child<QLineEdit>(w, "TxtPassword"), QStringLiteral("pw"));
    w.close();
    const LoginEntry e = w.takeEntry();
    EXPECT_TRUE(e.loginName.isEmpty());
    EXPECT_TRUE(e.password.isEmpty());
}

TEST_F(LoginWindows, EscapeAndCancelGiveUpTheLoginWithNothingTyped) {
    // The first pass gives up with Escape, the second with the Cancel button. The flag is added to
    // each message to tell the passes apart.
    for (const bool escape : {true, false}) {
        frmLogin w;
        showActive(w);
        QTest::keyClicks(klvtest::Child<QLineEdit>(w, "TxtLogin"), QStringLiteral("bob"));
        QTest::keyClicks(klvtest::Child<QLineEdit>(w, "TxtPassword"), QStringLiteral("pw"));
        if (escape)
            QTest::keyClick(klvtest::Child<QLineEdit>(w, "TxtPassword"), Qt::Key_Escape);
        else
            QTest::mouseClick(klvtest::Child<QPushButton>(w, "cmdCancel"), Qt::LeftButton);
        EXPECT_FALSE(w.isVisible()) << escape;
        const LoginEntry e = w.takeEntry();
        // The flag is what separates giving up from an accepted entry, since an accepted one can
        // have an empty name too.
        EXPECT_TRUE(e.cancelled) << escape;
        EXPECT_TRUE(e.loginName.isEmpty()) << escape;
        EXPECT_TRUE(e.password.isEmpty()) << escape;
        EXPECT_TRUE(klvtest::Child<QLineEdit>(w, "TxtPassword")->text().isEmpty()) << escape;
    }
}

TEST_F(LoginWindows, EachWindowIsWideEnoughForItsWholeTitle) {
    // Long enough that the caption, not the boxes and buttons, should decide the width.
    const QString longName = QStringLiteral("Household papers and receipts 2024.klv");
    frmLogin login;
    login.setWindowTitle(LoginWindowCaption(longName));
    FrmCreateLogin create;
    FrmChangePwd change;
    // The list type is spelled out because the three addresses have different pointer types and no
    // common one would be deduced.
    for (QDialog* w : std::initializer_list<QDialog*>{&login, &create, &change}) {
        w->show();
        QFont bold = w->font();
        bold.setBold(true);
        // The title is measured in bold and more than 100 pixels have to remain: a title 300 wide
        // needs a window of at least 401.
        EXPECT_GT(w->width(), QFontMetrics(bold).horizontalAdvance(w->windowTitle()) + 100)
            << w->windowTitle().toStdString();
        // The upper bound: widening for a long title must not push the frame beyond the screen's
        // usable width.
        EXPECT_LE(w->frameGeometry().width(), w->screen()->availableGeometry().width());
        w->hide();
    }
}

// Types into the modal window that is up next and presses Enter in its password box.
void typeIntoNextLogin(const QString& name, const QString& password, QStringList* captions) {
    // The zero timer fires once an event loop runs, which is the loop of the modal window opened
    // after this call. Name and password are captured by value because this function has returned
    // by then; the list behind captions has to outlive the timer.
    QTimer::singleShot(0, [=] {
        auto* w = qobject_cast<frmLogin*>(QApplication::activeModalWidget());
        if (!w) {
            ADD_FAILURE() << "no login window";
            return;
        }
        *captions << w->windowTitle();
        QTest::keyClicks(klvtest::Child<QLineEdit>(*w, "TxtLogin"), name);
        QTest::keyClicks(klvtest::Child<QLineEdit>(*w, "TxtPassword"), password);
        QTest::keyClick(klvtest::Child<QLineEdit>(*w, "TxtPassword"), Qt::Key_Return);
    });
}

TEST_F(LoginWindows, TheConnectsLoginStepThroughTheWindow) {
    const QString p = withLogin(QStringLiteral("bob"), QStringLiteral("pw"));
    // Drops what withLogin left in the shared state, so the login step does not start out signed
    // in.
    ResetDbState();
    // Hides the fixture's host within this test, so the step asks for its entries through real
    // login windows.
    FrmLoginHost host;
    QStringList captions;
    // Queued before RunLoginStep, which does not return until the windows have been dealt with.
    typeIntoNextLogin(QStringLiteral("bob"), QStringLiteral("wrong"), &captions);
    prompt.answer(MsgResult::OK);
    // The retry shows a fresh window; it is typed into once the question is answered.
    QTimer::singleShot(50,
                       [&] { typeIntoNextLogin(QStringLiteral("Bob"), QStringLiteral("pw"), &captions); });
    const LoginStepOutcome out = RunLoginStep(p, host, DatabaseConnectText());
    // The login was created as "bob" and the second try types "Bob", so names match in any case.
    EXPECT_EQ(out.result, LoginStepResult::Passed);
    // One caption per window shown, hence two tries. The caption carries the file name without its
    // folder.
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Login:- cab.klv"), QStringLiteral("Login:- cab.klv")}));
}

TEST_F(LoginWindows, CreateLoginEnablesOkByNameAndClearsPasswordsOnMismatch) {
    // The database starts with one user, admin, whose password is null.
    const QString p = makeDatabase(QStringLiteral("cab.klv"), {{QStringLiteral("admin"), QVariant()}});
    makeCurrent(p);
    FrmCreateLogin w;
    showActive(w);
    // Enter in the confirmation does nothing while OK is disabled.
    QTest::keyClicks(klvtest::Child<QLineEdit>(w, "txtPassword"), QStringLiteral("pw"));
    QTest::keyClicks(klvtest::Child<QLineEdit>(w, "TxtRePassword"), QStringLiteral("pw"));
    QTest::keyClick(klvtest::Child<QLineEdit>(w, "TxtRePassword"), Qt::Key_Return);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(prompt.questions().isEmpty());

    // The name is what was missing: with both passwords already typed, OK becomes enabled now.
    QTest::keyClicks(klvtest::Child<QLineEdit>(w, "TxtLogin"), QStringLiteral("bob"));
    EXPECT_TRUE(klvtest::Child<QPushButton>(w, "cmdOK")->isEnabled());
    QTest::keyClick(klvtest::Child<QLineEdit>(w, "TxtLogin"), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), klvtest::Child<QLineEdit>(w, "txtPassword"));
    QTest::keyClick(klvtest::Child<QLineEdit>(w, "txtPassword"), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), klvtest::Child<QLineEdit>(w, "TxtRePassword"));
    QTest::keyClicks(klvtest::Child<QLineEdit>(w, "TxtRePassword"), QStringLiteral("x"));  // "pwx"
    prompt.answer(MsgResult::OK);
    QTest::keyClick(klvtest::Child<QLineEdit>(w, "TxtRePassword"), Qt::Key_Return);
    EXPECT_EQ(prompt.messageTexts(),
              QStringList{QStringLiteral("Invalid Login Name or Password. Please try again.")});
    EXPECT_TRUE(w.isVisible());
    // A mismatch clears both passwords and returns to the first of them. The name stays, as the
    // next round types only passwords and succeeds.
    EXPECT_TRUE(klvtest::Child<QLineEdit>(w, "txtPassword")->text().isEmpty());
    EXPECT_TRUE(klvtest::Child<QLineEdit>(w, "TxtRePassword")->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), klvtest::Child<QLineEdit>(w, "txtPassword"));

    QTest::keyClicks(klvtest::Child<QLineEdit>(w, "txtPassword"), QStringLiteral("pw"));
    QTest::keyClicks(klvtest::Child<QLineEdit>(w, "TxtRePassword"), QStringLiteral("pw"));
    QTest::mouseClick(klvtest::Child<QPushButton>(w, "cmdOK"), Qt::LeftButton);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_FALSE(w.isVisible());
    // Still one row although the database began with admin, so the new login does not add a second
    // user beside it.
    ASSERT_EQ(users(p).size(), 1);
    // Checked through VerifyLoginPassword, so the test does not depend on the form in which the
    // password is stored.
    EXPECT_TRUE(VerifyLoginPassword(QStringLiteral("pw"), users(p)[0].password.toString()));
    // A single true: the mismatch before it reported nothing to the host.
    EXPECT_EQ(host.loginNews, QList<bool>{true});
}

TEST_F(LoginWindows, CreateLoginOnAReadOnlyDatabaseReportsAndStaysOpen) {
    const QString p = makeDatabase(QStringLiteral("ro.klv"), {{QStringLiteral("admin"), QVariant()}});
    FakeFileAttributes attributes;
    attributes.setAttributes(p, attr::ReadOnly);
    // Installed before makeCurrent, so the file already counts as read-only when the database
    // becomes current. Being declared after attributes, it is destroyed first, while the object it
    // refers to still exists.
    fso::ScopedAttributes scoped(attributes);
    makeCurrent(p);
    FrmCreateLogin w;
    showActive(w);
    QTest::keyClicks(klvtest::Child<QLineEdit>(w, "TxtLogin"), QStringLiteral("bob"));
    QTest::keyClicks(klvtest::Child<QLineEdit>(w, "txtPassword"), QStringLiteral("pw"));
    QTest::keyClicks(klvtest::Child<QLineEdit>(w, "TxtRePassword"), QStringLiteral("pw"));
    prompt.answer(MsgResult::OK);
    QTest::mouseClick(klvtest::Child<QPushButton>(w, "cmdOK"), Qt::LeftButton);
    // Asserted, since the next line reads the first message.
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts()[0].startsWith(QStringLiteral("Error #3027")));
    EXPECT_TRUE(w.isVisible());
    // Unchanged, so the user can try again once the database can be written.
    EXPECT_EQ(klvtest::Child<QLineEdit>(w, "txtPassword")->text(), QStringLiteral("pw"));
    EXPECT_EQ(klvtest::Child<QLineEdit>(w, "TxtRePassword")->text(), QStringLiteral("pw"));
}

// Three tries in one window: nothing typed, a wrong old password, then the right one with both new
// boxes empty, which removes the login.
TEST_F(LoginWindows, ChangePasswordWindowChecksTheOldPasswordAndRemovesTheLogin) {
    const QString p = withLogin(QStringLiteral("bob"), QStringLiteral("old"));
    FrmChangePwd w;
    showActive(w);
    EXPECT_EQ(klvtest::Child<QLineEdit>(w, "txtlogin")->text(), QStringLiteral("bob"));
    EXPECT_FALSE(klvtest::Child<QPushButton>(w, "cmdOK")->isEnabled());

    // Enter in the last box acts even while OK is disabled.
    prompt.answer(MsgResult::OK);
    QTest::keyClick(klvtest::Child<QLineEdit>(w, "txtRePwd"), Qt::Key_Return);
    EXPECT_EQ(prompt.messageTexts(), QStringList{QStringLiteral("Invalid Login Name or Old Password.")});
    EXPECT_TRUE(w.isVisible());

    QTest::keyClicks(klvtest::Child<QLineEdit>(w, "TxtOldPwd"), QStringLiteral("bad"));
    // The old password alone enables OK. The new ones may stay empty, because that is how a login
    // is removed.
    EXPECT_TRUE(klvtest::Child<QPushButton>(w, "cmdOK")->isEnabled());
    QTest::keyClicks(klvtest::Child<QLineEdit>(w, "TxtNewPwd"), QStringLiteral("n"));
    QTest::keyClicks(klvtest::Child<QLineEdit>(w, "txtRePwd"), QStringLiteral("n"));
    prompt.answer(MsgResult::OK);
    QTest::mouseClick(klvtest::Child<QPushButton>(w, "cmdOK"), Qt::LeftButton);
    // A rejected try clears all three boxes, so the last round starts with empty new passwords.
    EXPECT_TRUE(klvtest::Child<QLineEdit>(w, "TxtOldPwd")->text().isEmpty());
    EXPECT_TRUE(klvtest::Child<QLineEdit>(w, "TxtNewPwd")->text().isEmpty());
    EXPECT_TRUE(klvtest::Child<QLineEdit>(w, "txtRePwd")->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), klvtest::Child<QLineEdit>(w, "TxtOldPwd"));
    EXPECT_EQ(users(p).size(), 1);

    // Only the old password is typed from here on; Enter walks through the empty boxes and acts in
    // the last one.
    QTest::keyClicks(klvtest::Child<QLineEdit>(w, "TxtOldPwd"), QStringLiteral("old"));
    QTest::keyClick(klvtest::Child<QLineEdit>(w, "TxtOldPwd"), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), klvtest::Child<QLineEdit>(w, "TxtNewPwd"));
    QTest::keyClick(klvtest::Child<QLineEdit>(w, "TxtNewPwd"), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), klvtest::Child<QLineEdit>(w, "txtRePwd"));
    QTest::keyClick(klvtest::Child<QLineEdit>(w, "txtRePwd"), Qt::Key_Return);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_TRUE(users(p).isEmpty());
    // A single false for the removal; the two rejected tries sent no news.
    EXPECT_EQ(host.loginNews, QList<bool>{false});
}

TEST_F(LoginWindows, TheMenuCaptionChoosesTheWindow) {
    makeCurrent(makeDatabase(QStringLiteral("cab.klv")));
    // The caption is matched with its case: "Change password" with a small p opens nothing, like
    // an empty caption.
    const struct {
        const char* caption;
        const char* window;
    } cases[] = {{"Add Login/Password", "FrmCreateLogin"},
                 {"Change Password", "FrmChangePwd"},
                 {"Change password", nullptr},
                 {"", nullptr}};
    for (const auto& c : cases) {
        QString seen;
        // Runs inside the modal loop, notes which window is up and closes it, so that
        // ShowPasswordMenuWindow can return.
        QTimer::singleShot(0, [&] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                seen = w->objectName();
                w->close();
            }
        });
        EXPECT_EQ(ShowPasswordMenuWindow(QLatin1String(c.caption), nullptr), c.window != nullptr)
            << c.caption;
        EXPECT_EQ(seen, c.window ? QLatin1String(c.window) : QString()) << c.caption;
        // Without a window no loop has run and the timer is still pending. It has to fire here,
        // while the variable it captured by reference still exists.
        QApplication::processEvents();
    }
}

}  // namespace
