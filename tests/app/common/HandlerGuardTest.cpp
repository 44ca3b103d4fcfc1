#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "app/common/HandlerGuard.h"
#include "controls/cipher/CipherError.h"
#include "platform/com/ComError.h"
#include "platform/dao/DaoError.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/ErrorBox.h"
#include "platform/prompt/ScriptedPrompt.h"

namespace {

using klv::DaoErrorBox;
using klv::UnknownThrow;

struct GuardCase {
    const char* name;
    std::function<void()> thrower;
    DaoErrorBox box;
    UnknownThrow unknown;
    QString expected;  // empty: no box at all
};

void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

class HandlerGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(HandlerGuard, ShowsWhatWasThrownInTheRightBoxAndNeverThrows) {
    const GuardCase& c = GetParam();
    klv::ScriptedPrompt prompt;
    if (!c.expected.isEmpty()) prompt.answer(klv::MsgResult::OK);
    klv::ScopedPrompt scoped(prompt);

    try {
        c.thrower();
    } catch (...) {
        klv::ReportCurrentException(QStringLiteral("Cmd"), c.box, c.unknown);
    }

    if (c.expected.isEmpty()) {
        EXPECT_TRUE(prompt.questions().isEmpty());
    } else {
        ASSERT_EQ(prompt.messageTexts(), QStringList{c.expected});
    }
    EXPECT_TRUE(prompt.errors().isEmpty()) << prompt.verify().toStdString();
}

const QString kDesc = QStringLiteral("Duplicate value.");

INSTANTIATE_TEST_SUITE_P(
    Cases, HandlerGuard,
    ::testing::Values(
        GuardCase{"DaoStandard", [] { throw dao::DaoError(3022, kDesc, QStringLiteral("DAO.Recordset")); },
                  DaoErrorBox::Standard, UnknownThrow::Ignore,
                  klv::StandardErrorText(3022, QString(), kDesc, QStringLiteral("DAO.Recordset"))},
        GuardCase{"DaoNumbered", [] { throw dao::DaoError(3022, kDesc); }, DaoErrorBox::Numbered,
                  UnknownThrow::Ignore, klv::NumberedErrorText(3022, kDesc)},
        GuardCase{"FileErrorKeepsItsNumber",
                  [] { throw klv::FsoError(53, QStringLiteral("File not found")); }, DaoErrorBox::Standard,
                  UnknownThrow::Ignore,
                  klv::StandardErrorText(53, QString(), QStringLiteral("File not found"),
                                         QStringLiteral("Scripting.FileSystemObject"))},
        GuardCase{"ADiskThatDidNotAnswerIsItsPlainMessage",
                  [] { throw klv::DiskDidNotAnswer(QStringLiteral("/share/a.doc")); }, DaoErrorBox::Numbered,
                  UnknownThrow::Show, QStringLiteral("/share/a.doc: the disk did not answer")},
        GuardCase{"ComErrorWithoutSourceNamesTheCommand",
                  [] { throw klv::com::ComError(429, QStringLiteral("Cannot create object")); },
                  DaoErrorBox::Standard, UnknownThrow::Ignore,
                  klv::StandardErrorText(429, QString(), QStringLiteral("Cannot create object"),
                                         QStringLiteral("Cmd"))},
        GuardCase{"CipherErrorKeepsItsNumber", [] { throw vedes::CipherError(604, "Wrong key."); },
                  DaoErrorBox::Numbered, UnknownThrow::Ignore,
                  klv::NumberedErrorText(604, QStringLiteral("Wrong key."))},
        GuardCase{
            "StdException", [] { throw std::runtime_error("disk full"); }, DaoErrorBox::Numbered,
            UnknownThrow::Ignore,
            klv::StandardErrorText(3000, QString(), QStringLiteral("disk full"), QStringLiteral("Cmd"))},
        GuardCase{"UnknownIgnored", [] { throw 42; }, DaoErrorBox::Standard, UnknownThrow::Ignore, QString()},
        GuardCase{"UnknownShown", [] { throw 42; }, DaoErrorBox::Standard, UnknownThrow::Show,
                  klv::StandardErrorText(3000, QString(), QStringLiteral("Unexpected error."),
                                         QStringLiteral("Cmd"))}),
    [](const ::testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

TEST(HandlerGuardBox, AFailingBoxDoesNotEscapeTheGuard) {
    klv::ScriptedPrompt prompt;  // nothing scripted: showing the box throws
    klv::ScopedPrompt scoped(prompt);
    EXPECT_NO_THROW(klv::RunGuarded(QStringLiteral("Cmd"), [] { throw dao::DaoError(3027, kDesc); }));
    EXPECT_EQ(prompt.errors().size(), 1);
}

}  // namespace
