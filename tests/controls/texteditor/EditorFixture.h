// Shared set-up of the editor control's tests: the demonstration host shown headless, a
// scripted prompt, a temporary folder, and PDF files in place of the current printer.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolBar>

#include <functional>

#include "DemoHost.h"
#include "controls/texteditor/Print.h"
#include "controls/texteditor/txtCtrl.h"
#include "platform/prompt/ScriptedPrompt.h"

namespace edtest {

// PDF printers on Letter sheets, one file per print job, while the guard lives.
class PdfPrinters {
public:
    explicit PdfPrinters(const QString& folder);
    ~PdfPrinters();
    // The files printed so far, in order.
    QStringList files() const;

private:
    QString folder_;
    int count_ = 0;
    vetext::PrinterFactory previous_;
};

// The number of pages of a PDF file written by Qt.
int PdfPageCount(const QString& path);

QString ReadFile(const QString& path);
void WriteFile(const QString& path, const QByteArray& bytes);

class EditorTest : public ::testing::Test {
protected:
    EditorTest();
    ~EditorTest() override;

    txtCtrl& ctrl() { return host_.editor(); }
    QTextEdit& box();
    QToolBar& toolbar();
    QAction& button(const QString& key);
    bool pressed(const QString& key) { return button(key).isChecked(); }
    bool mixed(const QString& key) { return button(key).property("mixed").toBool(); }
    void click(const QString& key);
    QComboBox& fontName();
    QComboBox& fontSize();
    // Selects from..to (positions in the box), or puts the caret at from.
    void select(int from, int to);
    void caretAt(int at) { select(at, at); }
    // The char format of the character at position at.
    QTextCharFormat charAt(int at);
    QTextBlockFormat blockAt(int at);
    QString path(const QString& name) const { return dir_.filePath(name); }
    // The text as a whole with TextModified set; a load through FileName then asks.
    void typeInto(const QString& text);

    klv::ScriptedPrompt prompt_;
    klv::ScopedPrompt usePrompt_{prompt_};
    QTemporaryDir dir_;
    PdfPrinters printers_{dir_.path()};
    DemoHost host_;
};

}  // namespace edtest
