// The encryption key window: its controls, the rule that enables Ok, and the key it returns
// when the program asks through the prompt.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "app/storage/layers/AskEncryptionKey.h"
#include "app/storage/layers/ui/EncryptKeyBox.h"
#include "platform/prompt/ui/WidgetPrompt.h"
#include "support/QtPrint.h"

using namespace klv;

namespace {

// Runs action on the key window as soon as it is up.
void WhenShown(std::function<void(EncryptKeyBox*)> action) {
    // Call this before the window is opened: a modal call returns only after the window closes,
    // and the timer fires inside its event loop. The timer has no parent and deletes itself once
    // it has found the window.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        // The cast gives null while no modal window is up or another kind is, and the timer then
        // tries again 10 ms later.
        if (auto* box = qobject_cast<EncryptKeyBox*>(QApplication::activeModalWidget())) {
            // Stopped before the action, which may process events and would otherwise let the
            // timer run it again. deleteLater is needed because this code runs inside the timer's
            // own signal.
            timer->stop();
            timer->deleteLater();
            action(box);
        }
    });
    timer->start();
}

// Finds the control by its Qt object name and gives null when there is none.
QLineEdit* Entry(QWidget* box, const char* name) { return box->findChild<QLineEdit*>(QLatin1String(name)); }
QPushButton* Button(QWidget* box, const char* name) {
    return box->findChild<QPushButton*>(QLatin1String(name));
}

TEST(EncryptKeyBox, ShowsItsControlsAsTheProgramNamesThem) {
    EncryptKeyBox box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Encryption Key"));
    EXPECT_FALSE(box.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    QStringList labels;
    for (QLabel* l : box.findChildren<QLabel*>()) labels << l->text();
    // Sorted so that the comparison does not depend on the order in which the window creates its
    // labels.
    labels.sort();
    EXPECT_EQ(labels, (QStringList{"Enter a minimum 8 character key for encryption or decryption.", "Key",
                                   "Verify Key"}));
    for (const char* name : {"Text1", "Text2"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(Entry(&box, name), nullptr);
        EXPECT_EQ(Entry(&box, name)->echoMode(), QLineEdit::Password);
        EXPECT_EQ(Entry(&box, name)->maxLength(), 10);
        EXPECT_TRUE(Entry(&box, name)->text().isEmpty());
    }
    EXPECT_EQ(Entry(&box, "Text1")->toolTip(), QStringLiteral("Enter a 8 to 10 character encryption key."));
    EXPECT_EQ(Entry(&box, "Text2")->toolTip(), QStringLiteral("Re-enter key to verify."));
    EXPECT_EQ(Button(&box, "Ok")->text(), QStringLiteral("Ok"));
    EXPECT_EQ(Button(&box, "Ok")->toolTip(), QStringLiteral("Press to enter the key."));
    EXPECT_EQ(Button(&box, "Cancel")->text(), QStringLiteral("Cancel"));
    // Ok starts enabled although both entries are empty; the length rule acts only when a text
    // changes.
    EXPECT_TRUE(Button(&box, "Ok")->isEnabled());
    EXPECT_TRUE(box.Key.isEmpty());
}

TEST(EncryptKeyBox, OkFollowsTheLengthsOfBothEntries) {
    struct Step {
        const char* entry;
        const char* text;
        bool okAfter;
    };
    // Seven characters or fewer disable; more enable once both are as long; else Ok stays.
    const Step steps[] = {
        {"Text1", "a", false},       {"Text1", "abcdefgh", false},   {"Text2", "abcdefg", false},
        {"Text2", "abcdefgX", true}, {"Text1", "abcdefghi", true},   {"Text2", "abcdefghi", true},
        {"Text1", "abcdefg", false}, {"Text1", "abcdefghij", false}, {"Text2", "abcdefghij", true},
    };
    EncryptKeyBox box;
    // The steps share one window, so each starts from the state the last one left. Nine characters
    // against eight leave Ok enabled in the fifth step, while ten against nine leave it disabled
    // in the eighth. Only lengths count here: abcdefgh and abcdefgX enable Ok.
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.entry) + " " + s.text);
        Entry(&box, s.entry)->setText(QString::fromLatin1(s.text));
        EXPECT_EQ(Button(&box, "Ok")->isEnabled(), s.okAfter);
    }
}

TEST(EncryptKeyBox, OkTakesOnlyEqualEntriesAndCancelGivesNoKey) {
    EncryptKeyBox box;
    box.show();
    Entry(&box, "Text1")->setText(QStringLiteral("password1"));
    Entry(&box, "Text2")->setText(QStringLiteral("password2"));
    // Both entries have nine characters, so Ok is enabled and the click reaches the comparison.
    // Focus is put on the second entry so that its move back to the first can be seen.
    Entry(&box, "Text2")->setFocus();
    QTest::mouseClick(Button(&box, "Ok"), Qt::LeftButton);
    EXPECT_TRUE(box.isVisible());
    EXPECT_TRUE(box.Key.isEmpty());
    EXPECT_EQ(box.focusWidget(), Entry(&box, "Text1"));

    Entry(&box, "Text2")->setText(QStringLiteral("password1"));
    QTest::mouseClick(Button(&box, "Ok"), Qt::LeftButton);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_EQ(box.Key, QStringLiteral("password1"));

    // The entries match and would be accepted by Ok, so the empty Key is due to Cancel alone.
    EncryptKeyBox other;
    other.show();
    Entry(&other, "Text1")->setText(QStringLiteral("password1"));
    Entry(&other, "Text2")->setText(QStringLiteral("password1"));
    QTest::mouseClick(Button(&other, "Cancel"), Qt::LeftButton);
    EXPECT_FALSE(other.isVisible());
    EXPECT_TRUE(other.Key.isEmpty());
}

TEST(EncryptKeyBox, AskEncryptionKeyShowsTheWindowThroughThePrompt) {
    // The prompt and the key window are both installed before the first question, so that
    // AskEncryptionKey reaches the real window.
    WidgetPrompt prompt;
    ScopedPrompt use(prompt);
    InstallEncryptKeyBox();
    WhenShown([](EncryptKeyBox* box) {
        // Seventeen characters are typed, but the entry holds ten, which leaves "secret-key". That
        // equals the second entry, so Ok accepts the pair.
        QTest::keyClicks(Entry(box, "Text1"), QStringLiteral("secret-key-longer"));
        QTest::keyClicks(Entry(box, "Text2"), QStringLiteral("secret-key"));
        QTest::mouseClick(Button(box, "Ok"), Qt::LeftButton);
    });
    EXPECT_EQ(AskEncryptionKey(), QStringLiteral("secret-key"));

    // Ok before typing anything is the same as Cancel.
    WhenShown([](EncryptKeyBox* box) { QTest::mouseClick(Button(box, "Ok"), Qt::LeftButton); });
    // Two empty entries are equal and Ok is still enabled, so the window closes with an empty key,
    // which callers cannot tell from a cancelled one by comparing strings.
    EXPECT_EQ(AskEncryptionKey(), QString());
    WhenShown([](EncryptKeyBox* box) { box->reject(); });
    EXPECT_EQ(AskEncryptionKey(), QString());
}

}  // namespace
