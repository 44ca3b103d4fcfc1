// The output of a transform is removed only when it is the component's own: never what stood
// there before, never what another process put there since.
#include <cstdio>

#include "app/storage/layers/TransformedCopy.h"
#include "tests/app/storage/LayerFixture.h"

using namespace klv;

namespace {

class TransformedCopyTest : public klvtest::LayerFixture {};

TEST_F(TransformedCopyTest, OnlyTheComponentsOwnOutputIsEverRemoved) {
    struct Case {
        const char* what;
        bool before;       // a file stood at the path before the component ran
        bool written;      // the component left its output there
        bool replaced;     // another process replaced it before the check
        bool accepted;     // the check passed
        const char* left;  // what stands at the path afterwards
    };
    const Case cases[] = {
        {"output not accepted", false, true, false, false, "<missing>"},
        {"output accepted", false, true, false, true, "ours"},
        {"nothing written: the file before stays", true, false, false, false, "before"},
        {"another's output since is not ours", false, true, true, false, "theirs"},
        {"another's output over an older file", true, true, true, false, "theirs"},
    };
    const QString out = path(QStringLiteral("x.doc.klc"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(out);
        if (c.before) write(QStringLiteral("x.doc.klc"), "before");
        int error = 0;
        {
            TransformedCopy copy(out);
            if (c.written) {
                QFile::remove(out);
                write(QStringLiteral("x.doc.klc"), "ours");
            }
            copy.written(4);
            if (c.replaced) {
                // Written beside and renamed over it, as every writer here does.
                write(QStringLiteral("theirs.tmp"), "theirs");
                ASSERT_EQ(std::rename(QFile::encodeName(path(QStringLiteral("theirs.tmp"))).constData(),
                                      QFile::encodeName(out).constData()),
                          0);
            }
            error = ErrorOf([&] { copy.accept(c.accepted); });
        }
        EXPECT_EQ(error, c.accepted ? 0 : 57);
        EXPECT_EQ(Read(out), QByteArray(c.left));
    }
}

}  // namespace
