#include <gtest/gtest.h>

#include "app/common/CurrentDatabase.h"
#include "app/database/DbSchema.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/database/dbclass.h"
#include "app/database/frmdlgconnectDB.h"
#include "app/database/logins/LoginDigest.h"
#include "app/database/logins/LoginStep.h"
#include "app/database/logins/UserLogins.h"
#include "app/database/settings/KlvSettings.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/Recordset.h"
#include "platform/fso/Fso.h"
#include "platform/shell/SpecialFolders.h"
#include "support/DbFixture.h"

using namespace klv;
using klvtest::UserRow;

namespace {

const QString kInvalidLogin = QStringLiteral("Invalid Login Name or Password. Please try again.");
const QString kInvalidOld = QStringLiteral("Invalid Login Name or Old Password.");

class UserLogins : public klvtest::DbFixture {};

// Gives the file's UserTab the 20-wide password column of older files, holding rows.
void narrowLoginColumn(const QString& p, const QList<UserRow>& rows) {
    auto db = dao::DBEngine::OpenDatabase(p, false, false, DatabaseConnectText());
    db->Execute(QStringLiteral("DROP TABLE UserTab"));
    db->AppendTable(dao::TableDef{QStringLiteral("UserTab"),
                                  {{QStringLiteral("LoginName"), dao::DataType::Text, 20, true},
                                   {QStringLiteral("LoginPassword"), dao::DataType::Text, 20, true}},
                                  {}});
    auto rs = OpenTable(db, QStringLiteral("UserTab"));
    for (const UserRow& u : rows) {
        rs->AddNew();
        rs->SetField(QStringLiteral("LoginName"), u.name);
        rs->SetField(QStringLiteral("LoginPassword"), u.password);
        rs->Update();
    }
    rs->Close();
    db->Close();
}

TEST_F(UserLogins, MenuCaptionAndTheWindowItOpens) {
    EXPECT_EQ(PasswordMenuCaption(true), QStringLiteral("Change Password"));
    EXPECT_EQ(PasswordMenuCaption(false), QStringLiteral("Add Login/Password"));
    const struct {
        const char* caption;
        PasswordMenuWindow window;
    } cases[] = {
        {"Add Login/Password", PasswordMenuWindow::CreateLogin},
        {"Change Password", PasswordMenuWindow::ChangePassword},
        {"change password", PasswordMenuWindow::None},
        {"Change Password ", PasswordMenuWindow::None},
        {"", PasswordMenuWindow::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PasswordMenuTarget(QLatin1String(c.caption)), c.window) << c.caption;
}

TEST_F(UserLogins, WideningKeepsRowsAndHappensOnce) {
    const QString p = makeDatabase(QStringLiteral("w.klv"));
    narrowLoginColumn(p,
                      {{QStringLiteral("admin"), QVariant()}, {QStringLiteral("bob"), QStringLiteral("x")}});
    ASSERT_EQ(loginPasswordWidth(p), 20);
    {
        auto db = dao::DBEngine::OpenDatabase(p, false, false, DatabaseConnectText());
        EXPECT_TRUE(WidenLoginPasswordColumn(db));
        EXPECT_FALSE(WidenLoginPasswordColumn(db));
        db->Close();
    }
    EXPECT_EQ(loginPasswordWidth(p), klv::schema::kLoginPasswordWidth);
    const QList<UserRow> rows = users(p);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].name.toString(), QStringLiteral("admin"));
    EXPECT_TRUE(rows[0].password.isNull());
    EXPECT_EQ(rows[1].password.toString(), QStringLiteral("x"));
}

TEST_F(UserLogins, WideningGivesAOneColumnUserTabItsPasswordColumn) {
    const QString p = path(QStringLiteral("one.klv"));
    {
        auto db = dao::DBEngine::CreateDatabase(p);
        db->AppendTable(dao::TableDef{
            QStringLiteral("UserTab"), {{QStringLiteral("LoginName"), dao::DataType::Text, 20, true}}, {}});
        auto rs = OpenTable(db, QStringLiteral("UserTab"));
        rs->AddNew();
        rs->SetField(QStringLiteral("LoginName"), QStringLiteral("admin"));
        rs->Update();
        rs->Close();
        EXPECT_FALSE(HasLogin(db));
        EXPECT_TRUE(WidenLoginPasswordColumn(db));
        EXPECT_EQ(db->GetTableDef(QStringLiteral("UserTab")).field(QStringLiteral("LoginPassword"))->size,
                  klv::schema::kLoginPasswordWidth);
        EXPECT_EQ(FirstLoginName(db), QStringLiteral("admin"));
        db->Close();
    }
}

TEST_F(UserLogins, WideningAReadOnlyDatabaseIsRefusedAndChangesNothing) {
    const QString p = makeDatabase(QStringLiteral("ro.klv"));
    narrowLoginColumn(p, {{QStringLiteral("admin"), QVariant()}});
    const QByteArray before = klvtest::FileDigest(p);
    auto db = dao::DBEngine::OpenDatabase(p, false, true, DatabaseConnectText());
    try {
        WidenLoginPasswordColumn(db);
        ADD_FAILURE() << "no error";
    } catch (const dao::DaoError& e) {
        EXPECT_EQ(e.number(), dao::jet::ReadOnly);
    }
    db->Close();
    EXPECT_EQ(klvtest::FileDigest(p), before);
}

TEST_F(UserLogins, HasLoginOnlyWithAStoredPassword) {
    const struct {
        const char* name;
        QList<UserRow> rows;
        bool login;
    } cases[] = {
        {"empty", {}, false},
        {"admin-null", {{QStringLiteral("admin"), QVariant()}}, false},
        {"admin-empty", {{QStringLiteral("admin"), QString(QStringLiteral(""))}}, false},
        {"second-row",
         {{QStringLiteral("admin"), QVariant()}, {QStringLiteral("bob"), QStringLiteral("x")}},
         true},
    };
    for (const auto& c : cases) {
        const QString p = makeDatabase(QLatin1String(c.name) + QStringLiteral(".klv"), c.rows);
        auto db = dao::DBEngine::OpenDatabase(p, false, true, DatabaseConnectText());
        EXPECT_EQ(HasLogin(db), c.login) << c.name;
        db->Close();
    }
}

TEST_F(UserLogins, CheckComparesNamesWithoutCaseAndPasswordsExactly) {
    const QString p = makeDatabase(QStringLiteral("c.klv"));
    {
        auto db = dao::DBEngine::OpenDatabase(p, false, false, DatabaseConnectText());
        WidenLoginPasswordColumn(db);
        auto rs = OpenTable(db, QStringLiteral("UserTab"));
        rs->AddNew();
        rs->SetField(QStringLiteral("LoginName"), QStringLiteral("Bob"));
        rs->SetField(QStringLiteral("LoginPassword"), HashLoginPassword(QStringLiteral("pw")));
        rs->Update();
        rs->Close();
        db->Close();
    }
    auto db = dao::DBEngine::OpenDatabase(p, false, true, DatabaseConnectText());
    const struct {
        const char* name;
        const char* password;
        bool passes;
    } cases[] = {
        {"Bob", "pw", true}, {"BOB", "pw", true}, {"bob", "PW", false},
        {"Bo", "pw", false}, {"Bob", "", false},  {"", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckLogin(db, QLatin1String(c.name), QLatin1String(c.password)), c.passes)
            << c.name << "/" << c.password;
    }
    db->Close();
}

// --- Creating a login -------------------------------------------------------------------

TEST_F(UserLogins, CreateOverwritesTheAdminRowWithoutPassword) {
    // An older file: the password column too narrow for a digest.
    const QString p = makeDatabase(QStringLiteral("n.klv"));
    narrowLoginColumn(p, {{QStringLiteral("admin"), QVariant()}});
    makeCurrent(p);
    EXPECT_EQ(CreateLoginOk(QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("pw")),
              LoginWindowAction::Close);
    const QList<UserRow> rows = users(p);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].name.toString(), QStringLiteral("bob"));
    EXPECT_TRUE(VerifyLoginPassword(QStringLiteral("pw"), rows[0].password.toString()));
    EXPECT_EQ(loginPasswordWidth(p), klv::schema::kLoginPasswordWidth);
    EXPECT_EQ(host.loginNews, QList<bool>{true});
    EXPECT_EQ(dbstate().CurrentLoginName, QStringLiteral("bob"));
    EXPECT_TRUE(dbstate().LoginPassed);
    EXPECT_EQ(dao::DBEngine::DefaultUser(), QStringLiteral("bob"));
    EXPECT_TRUE(prompt.questions().isEmpty());
}

TEST_F(UserLogins, CreateAddsTheFirstRowToAnEmptyTable) {
    const QString p = makeDatabase(QStringLiteral("e.klv"));
    makeCurrent(p);
    EXPECT_EQ(CreateLoginOk(QStringLiteral("ann"), QStringLiteral("x1"), QStringLiteral("x1")),
              LoginWindowAction::Close);
    const QList<UserRow> rows = users(p);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(VerifyLoginPassword(QStringLiteral("x1"), rows[0].password.toString()));
}

TEST_F(UserLogins, CreateWithDifferentOrEmptyPasswordsWritesNothing) {
    const QString p = makeDatabase(QStringLiteral("d.klv"), {{QStringLiteral("admin"), QVariant()}});
    makeCurrent(p);
    const QByteArray before = klvtest::FileDigest(p);
    prompt.answer(MsgResult::OK);
    EXPECT_EQ(CreateLoginOk(QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("pW")),
              LoginWindowAction::ClearPasswords);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.question(0).text, kInvalidLogin);
    EXPECT_EQ(prompt.question(0).icon, MsgIcon::Information);
    EXPECT_EQ(prompt.question(0).shownCaption(), QStringLiteral("Klv"));

    EXPECT_EQ(CreateLoginOk(QStringLiteral("bob"), QString(), QString()), LoginWindowAction::Close);
    EXPECT_EQ(klvtest::FileDigest(p), before);
    EXPECT_TRUE(host.loginNews.isEmpty());
    EXPECT_FALSE(dbstate().LoginPassed);
}

TEST_F(UserLogins, ReplacingALoginNeedsItsPassword) {
    const QString p = makeDatabase(QStringLiteral("r.klv"));
    makeCurrent(p);
    ASSERT_EQ(CreateLoginOk(QStringLiteral("bob"), QStringLiteral("old"), QStringLiteral("old")),
              LoginWindowAction::Close);
    host.loginNews.clear();

    // Cancelled, then wrong: nothing changes.
    prompt.cancel();
    EXPECT_EQ(CreateLoginOk(QStringLiteral("eve"), QStringLiteral("new"), QStringLiteral("new")),
              LoginWindowAction::ClearPasswords);
    prompt.answerText(QStringLiteral("guess")).answer(MsgResult::OK);
    EXPECT_EQ(CreateLoginOk(QStringLiteral("eve"), QStringLiteral("new"), QStringLiteral("new")),
              LoginWindowAction::ClearPasswords);
    EXPECT_EQ(prompt.messageTexts(), QStringList{kInvalidOld});
    QList<UserRow> rows = users(p);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].name.toString(), QStringLiteral("bob"));
    EXPECT_TRUE(VerifyLoginPassword(QStringLiteral("old"), rows[0].password.toString()));
    EXPECT_TRUE(host.loginNews.isEmpty());

    // Right: replaced.
    prompt.answerText(QStringLiteral("old"));
    EXPECT_EQ(CreateLoginOk(QStringLiteral("eve"), QStringLiteral("new"), QStringLiteral("new")),
              LoginWindowAction::Close);
    rows = users(p);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].name.toString(), QStringLiteral("eve"));
    EXPECT_TRUE(VerifyLoginPassword(QStringLiteral("new"), rows[0].password.toString()));
    for (const auto& q : prompt.questions()) {
        if (q.kind == PromptKind::Secret) {
            EXPECT_EQ(q.text, QStringLiteral("Current Password:"));
        }
    }
}

TEST_F(UserLogins, CreateWithSeveralRowsSaysSoAndDoesNotClaimSuccess) {
    const QString p = makeDatabase(QStringLiteral("s.klv"),
                                   {{QStringLiteral("a"), QVariant()}, {QStringLiteral("b"), QVariant()}});
    makeCurrent(p);
    prompt.answer(MsgResult::OK);
    EXPECT_EQ(CreateLoginOk(QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("pw")),
              LoginWindowAction::Close);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_TRUE(prompt.question(0).text.contains(QStringLiteral("more than one login")));
    const QList<UserRow> rows = users(p);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].password.isNull());
    EXPECT_TRUE(rows[1].password.isNull());
    EXPECT_TRUE(host.loginNews.isEmpty());
    EXPECT_FALSE(dbstate().LoginPassed);
    EXPECT_NE(dao::DBEngine::DefaultUser(), QStringLiteral("bob"));
}

TEST_F(UserLogins, CreateWritesIntoTheCurrentDatabaseNeverAnOlderNewDatabase) {
    const QString other = makeDatabase(QStringLiteral("other.klv"));
    const QString current = makeDatabase(QStringLiteral("current.klv"));
    const QByteArray otherBefore = klvtest::FileDigest(other);
    makeCurrent(current);
    dbstate().NewDatabasePath = other;
    EXPECT_EQ(CreateLoginOk(QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("pw")),
              LoginWindowAction::Close);
    EXPECT_EQ(dbstate().CurrentDbPath, current);
    EXPECT_EQ(users(current).size(), 1);
    EXPECT_EQ(klvtest::FileDigest(other), otherBefore);
}

TEST_F(UserLogins, CreateOnAReadOnlyDatabaseShowsTheErrorAndStays) {
    const QString p = makeDatabase(QStringLiteral("ro.klv"), {{QStringLiteral("admin"), QVariant()}});
    FakeFileAttributes attributes;
    attributes.setAttributes(p, attr::ReadOnly);
    fso::ScopedAttributes scoped(attributes);
    makeCurrent(p);
    ASSERT_TRUE(dbstate().DbReadOnly);
    const QByteArray before = klvtest::FileDigest(p);
    prompt.answer(MsgResult::OK);
    EXPECT_EQ(CreateLoginOk(QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("pw")),
              LoginWindowAction::Stay);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_TRUE(prompt.question(0).text.startsWith(QStringLiteral("Error #3027: ")))
        << prompt.question(0).text.toStdString();
    EXPECT_EQ(klvtest::FileDigest(p), before);
    EXPECT_TRUE(host.loginNews.isEmpty());
}

TEST_F(UserLogins, CreateWithoutACurrentDatabaseStays) {
    EXPECT_EQ(CreateLoginOk(QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("pw")),
              LoginWindowAction::Stay);
    EXPECT_TRUE(host.loginNews.isEmpty());
}

// --- Changing and removing ---------------------------------------------------------------

class ChangePassword : public klvtest::DbFixture {
protected:
    QString withLogin(const QString& name, const QString& password) {
        const QString p = makeDatabase(QStringLiteral("ch.klv"));
        makeCurrent(p);
        EXPECT_EQ(CreateLoginOk(name, password, password), LoginWindowAction::Close);
        host.loginNews.clear();
        return p;
    }
};

TEST_F(ChangePassword, NewPasswordReplacesTheOld) {
    const QString p = withLogin(QStringLiteral("bob"), QStringLiteral("old"));
    dbstate().CurrentLoginName = QStringLiteral("BOB");  // typed in another case at the prompt
    EXPECT_EQ(ChangePasswordOk(QStringLiteral("old"), QStringLiteral("new"), QStringLiteral("new")),
              LoginWindowAction::Close);
    const QList<UserRow> rows = users(p);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(VerifyLoginPassword(QStringLiteral("new"), rows[0].password.toString()));
    EXPECT_FALSE(VerifyLoginPassword(QStringLiteral("old"), rows[0].password.toString()));
    EXPECT_TRUE(host.loginNews.isEmpty());
    EXPECT_TRUE(dbstate().LoginPassed);
}

TEST_F(ChangePassword, WrongOldPasswordOrMismatchChangesNothing) {
    const QString p = withLogin(QStringLiteral("bob"), QStringLiteral("old"));
    const QByteArray before = klvtest::FileDigest(p);
    prompt.answer(MsgResult::OK).answer(MsgResult::OK).answer(MsgResult::OK);
    EXPECT_EQ(ChangePasswordOk(QStringLiteral("wrong"), QStringLiteral("new"), QStringLiteral("new")),
              LoginWindowAction::ClearPasswords);
    EXPECT_EQ(ChangePasswordOk(QStringLiteral("wrong"), QString(), QString()),
              LoginWindowAction::ClearPasswords);
    EXPECT_EQ(ChangePasswordOk(QStringLiteral("old"), QStringLiteral("new"), QStringLiteral("neW")),
              LoginWindowAction::ClearPasswords);
    ASSERT_EQ(prompt.messageTexts(), (QStringList{kInvalidOld, kInvalidOld, kInvalidLogin}));
    EXPECT_EQ(prompt.question(0).icon, MsgIcon::None);
    EXPECT_EQ(prompt.question(2).icon, MsgIcon::Information);
    EXPECT_EQ(klvtest::FileDigest(p), before);
}

TEST_F(ChangePassword, EmptyNewPasswordRemovesTheLogin) {
    const QString p = withLogin(QStringLiteral("bo\"b"), QStringLiteral("old"));  // a quote in the name
    EXPECT_EQ(ChangePasswordOk(QStringLiteral("old"), QString(), QString()), LoginWindowAction::Close);
    EXPECT_TRUE(users(p).isEmpty());
    EXPECT_EQ(host.loginNews, QList<bool>{false});
    EXPECT_FALSE(dbstate().LoginPassed);
    auto db = dao::DBEngine::OpenDatabase(p, false, true, DatabaseConnectText());
    EXPECT_FALSE(HasLogin(db));
    db->Close();
    // The next connect asks for no login.
    class NoWindow : public LoginWindowHost {
        LoginEntry ShowLoginWindow(const QString&) override {
            ADD_FAILURE() << "login window shown";
            return {};
        }
    } noWindow;
    EXPECT_EQ(RunLoginStep(p, noWindow, DatabaseConnectText()).result, LoginStepResult::NoLogin);
}

TEST_F(ChangePassword, OnlyTheCurrentLoginsOwnSingleRowIsChanged) {
    const QString ann = HashLoginPassword(QStringLiteral("ann-pw"));
    const QString bob = HashLoginPassword(QStringLiteral("bob-pw"));
    struct Case {
        const char* label;
        QList<UserRow> rows;
        QString oldPassword;
        QString message;
    };
    const QList<Case> cases = {
        // Another login's password is no password of the current login.
        {"another login's password",
         {{QStringLiteral("ann"), ann}, {QStringLiteral("bob"), bob}},
         QStringLiteral("ann-pw"),
         kInvalidOld},
        {"two rows of the login match",
         {{QStringLiteral("bob"), bob}, {QStringLiteral("BOB"), bob}},
         QStringLiteral("bob-pw"),
         QStringLiteral("This database holds more than one login. The login was not changed.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ResetDbState();
        prompt.clear();
        const QString p = makeDatabase(QString::fromLatin1(c.label) + QStringLiteral(".klv"), c.rows);
        makeCurrent(p);
        dbstate().CurrentLoginName = QStringLiteral("bob");
        const QByteArray before = klvtest::FileDigest(p);
        prompt.answer(MsgResult::OK);
        ChangePasswordOk(c.oldPassword, QStringLiteral("new"), QStringLiteral("new"));
        EXPECT_EQ(prompt.messageTexts(), QStringList{c.message});
        EXPECT_EQ(klvtest::FileDigest(p), before);
    }
}

TEST_F(ChangePassword, ADatabaseWithoutAPasswordColumnHasNoPasswordToChange) {
    const QString p = path(QStringLiteral("one.klv"));
    {
        auto db = dao::DBEngine::CreateDatabase(p);
        db->AppendTable(dao::TableDef{
            QStringLiteral("UserTab"), {{QStringLiteral("LoginName"), dao::DataType::Text, 20, true}}, {}});
        db->NewPassword(QString(), DatabasePassword());
        db->Close();
    }
    makeCurrent(p);
    dbstate().CurrentLoginName = QStringLiteral("admin");
    const QByteArray before = klvtest::FileDigest(p);
    prompt.answer(MsgResult::OK);
    EXPECT_EQ(ChangePasswordOk(QStringLiteral("old"), QStringLiteral("new"), QStringLiteral("new")),
              LoginWindowAction::ClearPasswords);
    EXPECT_EQ(prompt.messageTexts(), QStringList{kInvalidOld});
    EXPECT_EQ(klvtest::FileDigest(p), before);
}

TEST_F(ChangePassword, TheWindowShowsTheFirstRowsName) {
    makeCurrent(makeDatabase(QStringLiteral("f.klv"), {{QStringLiteral("first"), QVariant()},
                                                       {QStringLiteral("second"), QVariant()}}));
    EXPECT_EQ(LoginNameOfCurrentDatabase(), std::optional<QString>(QStringLiteral("first")));
    ResetDbState();
    EXPECT_EQ(LoginNameOfCurrentDatabase(), std::nullopt);
}

// --- The connect's login step ---------------------------------------------------------------

class ScriptedLoginHost : public LoginWindowHost {
public:
    QList<LoginEntry> entries;
    QStringList captions;
    LoginEntry ShowLoginWindow(const QString& caption) override {
        captions << caption;
        return entries.isEmpty() ? LoginEntry{} : entries.takeFirst();
    }
};

class LoginStep : public klvtest::DbFixture {
protected:
    QString withLogin() {
        const QString p = makeDatabase(QStringLiteral("My Cab.klv"));
        makeCurrent(p);
        EXPECT_EQ(CreateLoginOk(QStringLiteral("Bob"), QStringLiteral("pw"), QStringLiteral("pw")),
                  LoginWindowAction::Close);
        ResetDbState();
        return p;
    }
    ScriptedLoginHost login_;
};

TEST_F(LoginStep, NoLoginAsksNothing) {
    const QString p = makeDatabase(QStringLiteral("n.klv"), {{QStringLiteral("admin"), QVariant()}});
    const LoginStepOutcome out = RunLoginStep(p, login_, DatabaseConnectText());
    EXPECT_EQ(out.result, LoginStepResult::NoLogin);
    EXPECT_TRUE(login_.captions.isEmpty());
}

TEST_F(LoginStep, PassesBeforeTheDatabaseIsCurrentAndWritesNothing) {
    const QString p = withLogin();
    const QByteArray before = klvtest::FileDigest(p);
    login_.entries = {{QStringLiteral("bob"), QStringLiteral("pw")}};
    const LoginStepOutcome out = RunLoginStep(p, login_, DatabaseConnectText());
    EXPECT_EQ(out.result, LoginStepResult::Passed);
    EXPECT_EQ(out.loginName, QStringLiteral("bob"));
    EXPECT_EQ(login_.captions, QStringList{QStringLiteral("Login:- My Cab.klv")});
    EXPECT_TRUE(dbstate().CurrentDbPath.isEmpty());
    EXPECT_FALSE(dbstate().CurrentDb);
    EXPECT_FALSE(dbstate().LoginPassed);
    EXPECT_EQ(klvtest::FileDigest(p), before);
}

TEST_F(LoginStep, WrongLoginOffersARetryWithAFreshWindow) {
    const QString p = withLogin();
    // A closed window counts as a wrong login too.
    login_.entries = {
        {QStringLiteral("bob"), QStringLiteral("nope")}, {}, {QStringLiteral("BOB"), QStringLiteral("pw")}};
    prompt.answer(MsgResult::OK).answer(MsgResult::OK);
    const LoginStepOutcome out = RunLoginStep(p, login_, DatabaseConnectText());
    EXPECT_EQ(out.result, LoginStepResult::Passed);
    EXPECT_EQ(login_.captions.size(), 3);
    EXPECT_EQ(login_.captions.last(), QStringLiteral("Login:- My Cab.klv"));
    ASSERT_EQ(prompt.questions().size(), 2);
    EXPECT_EQ(prompt.question(0).text, kInvalidLogin);
    EXPECT_EQ(prompt.question(0).buttons, MsgButtons::OKCancel);
    EXPECT_EQ(prompt.question(0).icon, MsgIcon::Information);
}

TEST_F(LoginStep, CancelAfterAWrongLoginGivesUp) {
    const QString p = withLogin();
    login_.entries = {{QStringLiteral("bob"), QStringLiteral("PW")}};
    prompt.answer(MsgResult::Cancel);
    EXPECT_EQ(RunLoginStep(p, login_, DatabaseConnectText()).result, LoginStepResult::Cancelled);
    EXPECT_EQ(login_.captions.size(), 1);
    EXPECT_TRUE(dbstate().CurrentDbPath.isEmpty());
}

TEST_F(LoginStep, ACancelledWindowGivesUpWithoutTheWrongLoginQuestion) {
    const QString p = withLogin();
    LoginEntry cancelled;
    cancelled.cancelled = true;
    login_.entries = {cancelled};
    EXPECT_EQ(RunLoginStep(p, login_, DatabaseConnectText()).result, LoginStepResult::Cancelled);
    EXPECT_EQ(login_.captions.size(), 1);
    expectMessages({});
    EXPECT_TRUE(dbstate().CurrentDbPath.isEmpty());
}

TEST_F(LoginStep, AFileThatDoesNotOpenIsLeftToTheCallersOpen) {
    const QString p = path(QStringLiteral("notes.klv"));
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("plain text, not a database");
    f.close();
    EXPECT_EQ(RunLoginStep(p, login_, DatabaseConnectText()).result, LoginStepResult::Unreadable);
    EXPECT_EQ(RunLoginStep(path(QStringLiteral("missing.klv")), login_, DatabaseConnectText()).result,
              LoginStepResult::Unreadable);
    EXPECT_TRUE(login_.captions.isEmpty());
}

TEST_F(LoginStep, RunsOnAConnectionTheCallerHolds) {
    const QString p = withLogin();
    auto db = dao::DBEngine::OpenDatabase(p, false, true, DatabaseConnectText());
    login_.entries = {{QStringLiteral("Bob"), QStringLiteral("pw")}};
    EXPECT_EQ(RunLoginStep(db, p, login_).result, LoginStepResult::Passed);
    EXPECT_TRUE(db->IsOpen());
    db->Close();
}

}  // namespace
