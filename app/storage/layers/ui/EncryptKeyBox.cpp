/*
 * Asks for an encryption key in a modal window with two masked entries. Edits in either entry run
 * a length check that switches Ok, and a press of Ok compares the two texts before the window
 * closes. The result travels through Key, not through the dialog's return code: it is filled just
 * before accepting and emptied on every rejection, so the function that shows the window reads an
 * empty Key as no answer.
 */
#include "app/storage/layers/ui/EncryptKeyBox.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "app/common/ui/DialogKit.h"
#include "app/storage/layers/AskEncryptionKey.h"
#include "platform/prompt/ui/WidgetPrompt.h"

namespace klv {

namespace {

// Upper limit for both entries: an eleventh character, typed or pasted, is dropped.
constexpr int kMaxKey = 10;

QLineEdit* NewKeyEntry(QWidget* parent, const char* name, const char* tip) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setEchoMode(QLineEdit::Password);
    // "*" for each character typed, whatever the style's own mask character is.
    e->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    e->setMaxLength(kMaxKey);
    e->setToolTip(QString::fromUtf8(tip));
    return e;
}

}  // namespace

EncryptKeyBox::EncryptKeyBox(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("EncryptKeyBox"));
    setWindowTitle(QStringLiteral("Encryption Key"));

    auto* intro =
        new QLabel(QStringLiteral("Enter a minimum 8 character key for encryption or decryption."), this);
    Text1 = NewKeyEntry(this, "Text1", "Enter a 8 to 10 character encryption key.");
    Text2 = NewKeyEntry(this, "Text2", "Re-enter key to verify.");
    // No default button: the first auto-default one after the focused box takes Enter.
    const OkCancelRow buttons = MakeOkCancelRow(this, {.okName = "Ok",
                                                       .okCaption = QStringLiteral("Ok"),
                                                       .okTip = QStringLiteral("Press to enter the key."),
                                                       .cancelName = "Cancel",
                                                       .okDefault = false,
                                                       .okAccepts = false,
                                                       .cancelRejects = false,
                                                       .autoDefault = true});
    Ok = buttons.ok;
    Cancel = buttons.cancel;

    auto* fields = new QGridLayout;
    auto* keyLabel = new QLabel(QStringLiteral("Key"), this);
    auto* verifyLabel = new QLabel(QStringLiteral("Verify Key"), this);
    keyLabel->setBuddy(Text1);
    verifyLabel->setBuddy(Text2);
    fields->addWidget(keyLabel, 0, 0);
    fields->addWidget(Text1, 0, 1);
    fields->addWidget(verifyLabel, 1, 0);
    fields->addWidget(Text2, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(fields);
    layout->addLayout(buttons.layout);
    // Has to follow the filling of the layouts, since the size hint is computed from their
    // contents.
    setFixedSize(sizeHint());

    connect(Text1, &QLineEdit::textChanged, this, &EncryptKeyBox::entryChanged);
    connect(Text2, &QLineEdit::textChanged, this, &EncryptKeyBox::entryChanged);
    // Ok leads to a check instead of straight to accept(), so differing entries keep the window
    // open.
    connect(Ok, &QPushButton::clicked, this, &EncryptKeyBox::ok);
    connect(Cancel, &QPushButton::clicked, this, &EncryptKeyBox::cancel);
    // Escape and the window's close button reject without passing through cancel(); this clears
    // Key for them too.
    connect(this, &QDialog::rejected, this, [this] { Key.clear(); });
}

// Only lengths count here: with 9 characters in Text1, the eighth in Text2 changes nothing and the
// ninth enables Ok, even if the texts differ.
void EncryptKeyBox::entryChanged(const QString& text) {
    // Too short disables; long enough enables once both are as long; otherwise Ok stays.
    if (text.size() <= 7)
        Ok->setEnabled(false);
    else if (Text1->text().size() == Text2->text().size())
        Ok->setEnabled(true);
}

void EncryptKeyBox::ok() {
    if (Text1->text() != Text2->text()) {
        Text1->setFocus();
        return;
    }
    // Must be set before accept(), because the caller reads it once exec() returns.
    Key = Text1->text();
    accept();
}

void EncryptKeyBox::cancel() {
    Key.clear();
    reject();
}

// move() places the top left corner, so half the window is subtracted: a 300x140 window on a
// 1920x1040 area at 0,0 goes to 959-149, 519-69 = 810,450.
void EncryptKeyBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

std::optional<QString> ShowEncryptKeyBox(const SecretRequest&, QWidget* owner) {
    EncryptKeyBox box(owner);
    box.exec();
    if (box.Key.isEmpty()) return std::nullopt;
    return box.Key;
}

void InstallEncryptKeyBox() { RegisterSecretForm(kEncryptKeyBoxForm, ShowEncryptKeyBox); }

}  // namespace klv
