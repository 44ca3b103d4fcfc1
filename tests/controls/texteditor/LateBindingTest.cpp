// The control as a host that knows only its ProgID sees it: created by name, members by
// name, the default member, errors of its members, and its focus event.
#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "EditorFixture.h"
#include "platform/com/ComError.h"
#include "platform/com/ComEventSink.h"
#include "platform/com/ComFactory.h"
#include "platform/com/ComRegistry.h"
#include "platform/com/LateBinding.h"
#include "support/QtPrint.h"
#include "support/RaisedError.h"

namespace edtest {
namespace {

using namespace klv::com;

const QString kProgId = QStringLiteral("VeTextCtrl.txtCtrl");

using klvtest::ErrorOf;

class LateBindingTest : public EditorTest {};

TEST_F(LateBindingTest, CreatedByProgIdAndReachedByName) {
    ComObject editor = CreateObject(QStringLiteral("vetextctrl.TXTCTRL"));
    ASSERT_TRUE(editor);
    EXPECT_NE(qobject_cast<QWidget*>(editor.get()), nullptr);
    editor.Set("text", QStringLiteral("first\r\nsecond"));
    EXPECT_EQ(editor.Get("TEXT").toString(), QStringLiteral("first\r\nsecond"));
    EXPECT_TRUE(editor.Get("RTFText").toString().startsWith(QStringLiteral("{\\rtf")));
    editor.Set("RTFText", QStringLiteral("{\\rtf1 {\\b rich}}"));
    EXPECT_EQ(editor.Get("Text").toString(), QStringLiteral("rich"));
    EXPECT_EQ(editor.Get("MinWidth").toInt(), 6235);
    EXPECT_EQ(editor.Get("MinHeight").toInt(), 2775);
    EXPECT_EQ(editor.Get("ContainerHwnd"), QVariant(qint32(0)));
    editor.Set("WysiwygDisplay", true);
    EXPECT_TRUE(editor.Get("wysiwygdisplay").toBool());
    EXPECT_EQ(editor.Get("FileName").toString(), QString());
}

TEST_F(LateBindingTest, MembersRefuseWhatTheyCannotTake) {
    ComObject editor = CreateObject(kProgId);
    EXPECT_EQ(ErrorOf([&] { editor.Set("MinWidth", 10); }), 438);
    EXPECT_EQ(ErrorOf([&] { editor.Get("NoSuchMember"); }), 438);
    EXPECT_EQ(ErrorOf([&] { editor.Set("ContainerHwnd", QStringLiteral("window")); }), 13);
    EXPECT_EQ(ErrorOf([&] { editor.Set("ContainerHwnd", 1e12); }), 6);
    EXPECT_EQ(editor.Get("ContainerHwnd"), QVariant(qint32(0)));
    editor.Set("ContainerHwnd", QStringLiteral("0"));  // converted, as a host may pass it
    EXPECT_EQ(ErrorOf([&] { editor.Get("Text"); }), 0);
}

TEST_F(LateBindingTest, TheDefaultMemberLoadsAFileAndAsksThroughTheHostsPrompt) {
    const QString a = path(QStringLiteral("a.rtf"));
    const QString b = path(QStringLiteral("b.rtf"));
    WriteFile(a, "{\\rtf1 from a}");
    WriteFile(b, "{\\rtf1 from b}");
    ComObject editor = CreateObject(kProgId);
    SetDefault(editor.get(), a);
    EXPECT_EQ(GetDefault(editor.get()).toString(), a);
    EXPECT_EQ(editor.Get("Text").toString(), QStringLiteral("from a"));
    editor.Set("Text", QStringLiteral("changed"));

    prompt_.answer(klv::MsgResult::Cancel);
    SetDefault(editor.get(), b);
    ASSERT_EQ(prompt_.messageTexts().size(), 1);
    EXPECT_EQ(prompt_.messageTexts().front(), a + QStringLiteral(" is changed, save it?"));
    EXPECT_EQ(editor.Get("Text").toString(), QStringLiteral("from b"));
}

TEST_F(LateBindingTest, GotFocusReachesAnEventSinkOfTheHost) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(other);
    ComObject editor = CreateObject(kProgId);
    auto* widget = qobject_cast<QWidget*>(editor.get());
    layout->addWidget(widget);
    int touched = 0;
    ConnectEvent(editor.get(), "GotFocus", [&](const QVariantList&) { ++touched; });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    widget->setFocus();
    EXPECT_EQ(touched, 1);
    editor.reset();  // the host lets go of the control before its window
}

TEST_F(LateBindingTest, TheLibraryRegistersItsProgId) {
    const QString library = QCoreApplication::applicationDirPath() + QStringLiteral("/libvetextctrl.so");
    ComRegistry::RegisterServer(library);
    EXPECT_EQ(ComRegistry::RegisteredLibrary(QStringLiteral("VETEXTCTRL.txtctrl")),
              QFileInfo(library).absoluteFilePath());
    ComRegistry::UnregisterServer(library);
    EXPECT_EQ(ComRegistry::RegisteredLibrary(kProgId), QString());
}

}  // namespace
}  // namespace edtest
