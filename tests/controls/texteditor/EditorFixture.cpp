#include "EditorFixture.h"

#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

namespace edtest {

PdfPrinters::PdfPrinters(const QString& folder) : folder_(folder) {
    previous_ = vetext::InstallPrinterFactory([this] {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setPageSize(QPageSize(QPageSize::Letter));
        printer->setOutputFileName(folder_ + QStringLiteral("/print-%1.pdf").arg(++count_));
        return printer;
    });
}

PdfPrinters::~PdfPrinters() { vetext::InstallPrinterFactory(std::move(previous_)); }

QStringList PdfPrinters::files() const {
    QStringList out;
    for (int i = 1; i <= count_; ++i) {
        const QString file = folder_ + QStringLiteral("/print-%1.pdf").arg(i);
        if (QFile::exists(file)) out << file;
    }
    return out;
}

int PdfPageCount(const QString& path) {
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
    return int(ReadFile(path).count(page));
}

QString ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromLatin1(f.readAll());
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

EditorTest::EditorTest() {
    host_.show();
    host_.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&host_));
}

EditorTest::~EditorTest() {
    const QString problems = prompt_.verify();
    EXPECT_TRUE(problems.isEmpty()) << problems.toStdString();
}

QTextEdit& EditorTest::box() { return *ctrl().findChild<QTextEdit*>(QStringLiteral("RTBox")); }

QToolBar& EditorTest::toolbar() { return *ctrl().findChild<QToolBar*>(QStringLiteral("dynToolBar")); }

QAction& EditorTest::button(const QString& key) {
    QAction* a = toolbar().findChild<QAction*>(key);
    if (!a) throw std::logic_error("no button " + key.toStdString());
    return *a;
}

void EditorTest::click(const QString& key) {
    auto* b = qobject_cast<QToolButton*>(toolbar().widgetForAction(&button(key)));
    ASSERT_NE(b, nullptr) << key.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
}

QComboBox& EditorTest::fontName() { return *ctrl().findChild<QComboBox*>(QStringLiteral("dynFontName")); }

QComboBox& EditorTest::fontSize() { return *ctrl().findChild<QComboBox*>(QStringLiteral("dynFontSize")); }

void EditorTest::select(int from, int to) {
    QTextCursor c(box().document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    box().setTextCursor(c);
}

QTextCharFormat EditorTest::charAt(int at) {
    QTextCursor c(box().document());
    c.setPosition(at + 1);
    return c.charFormat();
}

QTextBlockFormat EditorTest::blockAt(int at) { return box().document()->findBlock(at).blockFormat(); }

void EditorTest::typeInto(const QString& text) {
    box().setFocus();
    for (const QChar ch : text) {
        if (ch.unicode() < 128)
            QTest::keyClick(&box(), ch.toLatin1());
        else  // as a keyboard layout or a compose key delivers it
            QTest::sendKeyEvent(QTest::Click, &box(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

}  // namespace edtest
