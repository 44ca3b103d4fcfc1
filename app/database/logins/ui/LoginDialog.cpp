#include "app/database/logins/ui/LoginDialog.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace klv {

namespace {

// The longest password the login windows take.
constexpr int kPasswordLength = 14;
// What a title bar holds besides the caption: the icon, three buttons and their margins.
constexpr int kTitleBarExtras = 150;

}  // namespace

LoginDialog::LoginDialog(QWidget* parent, const QString& objectName, const QString& title) : QDialog(parent) {
    setObjectName(objectName);
    setWindowTitle(title);
    fitTitle();
}

void LoginDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowTitleChange) fitTitle();
}

void LoginDialog::fitTitle() {
    // Title bars mostly draw the caption in bold.
    QFont bold = font();
    bold.setBold(true);
    int wanted = QFontMetrics(bold).horizontalAdvance(windowTitle()) + kTitleBarExtras;
    if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        wanted = qMin(wanted, s->availableGeometry().width() * 9 / 10);
    setMinimumWidth(wanted);
}

void LoginDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

QLineEdit* LoginDialog::newBox(const char* name, const char* tip, int maxLength) {
    QLineEdit* edit = Named(new QLineEdit(this), name, QLatin1String(tip));
    if (maxLength > 0) edit->setMaxLength(maxLength);
    return edit;
}

QLineEdit* LoginDialog::newPasswordBox(const char* name, const char* tip) {
    QLineEdit* edit = newBox(name, tip, kPasswordLength);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

OkCancelRow LoginDialog::newOkCancel(const char* okTip, bool cancelRejects) {
    return MakeOkCancelRow(this, {.okCaption = QStringLiteral("&Ok"),
                                  .okTip = QLatin1String(okTip),
                                  .cancelCaption = QStringLiteral("&Cancel"),
                                  .cancelTip = QStringLiteral("Press to cancel and exit."),
                                  .okDefault = false,
                                  .okAccepts = false,
                                  .cancelRejects = cancelRejects});
}

void LoginDialog::layOut(std::initializer_list<std::pair<const char*, QLineEdit*>> rows,
                         const OkCancelRow& buttons) {
    auto* layout = new QVBoxLayout(this);
    for (const auto& [text, edit] : rows) {
        auto* label = new QLabel(QLatin1String(text), this);
        label->setBuddy(edit);
        layout->addWidget(label);
        layout->addWidget(edit);
    }
    layout->addLayout(buttons.layout);
}

}  // namespace klv
