#include "controls/texteditor/txtCtrl.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QPrinter>
#include <QResizeEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

#include "controls/texteditor/ControlGuard.h"
#include "controls/texteditor/DocumentFile.h"
#include "controls/texteditor/FileCall.h"
#include "controls/texteditor/Print.h"
#include "controls/texteditor/Resize.h"
#include "controls/texteditor/RichTextBox.h"
#include "platform/prompt/Prompt.h"
#include "platform/rtf/RtfReader.h"
#include "platform/rtf/RtfWriter.h"

namespace {

constexpr int kTwipsPerPixel = 15;
// The control's design size and the box's place on it, in twips.
constexpr int kDesignWidth = 6135;
constexpr int kDesignHeight = 3600;
constexpr int kBoxLeft = 120;
constexpr int kBoxGap = 15;  // between the cool bar and the box
constexpr int kBottomMargin = 100;
// Where the font boxes lie on the cool bar's second row, in twips.
constexpr int kFontNameWidth = 2295;
constexpr int kFontSizeWidth = 615;
constexpr int kFontBoxGap = 105;
constexpr int kFirstSize = 8;
constexpr int kLastSize = 72;

constexpr int kErrOverflow = 6;
constexpr int kErrTypeMismatch = 13;

int Pixels(double twips) { return int(std::lround(twips / kTwipsPerPixel)); }

// Floating point rounded to the nearest whole number, halves to even.
int RoundHalfEven(double value) { return int(std::nearbyint(value)); }

QComboBox* NewFontBox(QWidget* parent, const char* name, int widthTwips) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    // Every keystroke is a change of its own ("1" then "12"); no completion in between.
    box->setCompleter(nullptr);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setFixedWidth(qMax(Pixels(widthTwips), box->minimumSizeHint().width()));
    return box;
}

}  // namespace

txtCtrl::txtCtrl(QWidget* parent) : QWidget(parent), errors_(QString::fromLatin1(vetext::kSource)) {
    resize(Pixels(kDesignWidth), Pixels(kDesignHeight));

    auto* coolBar = new QFrame(this);
    coolBar->setObjectName(QStringLiteral("CoolBar1"));
    coolBar->setFrameShape(QFrame::StyledPanel);
    CoolBar1 = coolBar;
    dynFontName = NewFontBox(CoolBar1, "dynFontName", kFontNameWidth);
    dynFontSize = NewFontBox(CoolBar1, "dynFontSize", kFontSizeWidth);
    RTBox = new vetext::RichTextBox(this);
    RTBox->setObjectName(QStringLiteral("RTBox"));
    hook_ = new vetext::ResizeHook(this);
    CreateMenu();
    Initialize();
    setFocusProxy(RTBox);

    connect(RTBox, &QTextEdit::textChanged, this, [this] {
        TextModified = true;
        emit Change();
    });
    connect(RTBox, &QTextEdit::cursorPositionChanged, this,
            [this] { vetext::Guarded("RTBox_SelChange", [&] { RTBox_SelChange(); }); });
    connect(RTBox, &QTextEdit::selectionChanged, this,
            [this] { vetext::Guarded("RTBox_SelChange", [&] { RTBox_SelChange(); }); });
    connect(RTBox, &vetext::RichTextBox::MouseUp, this, [this](Qt::MouseButton button, const QPoint& at) {
        vetext::Guarded("RTBox_MouseUp", [&] { RTBox_MouseUp(button, at); });
    });
    connect(dynFontName, &QComboBox::editTextChanged, this,
            [this] { vetext::Guarded("dynFontName_Change", [&] { dynFontName_Change(); }); });
    connect(dynFontName, &QComboBox::activated, this,
            [this] { vetext::Guarded("dynFontName_Click", [&] { dynFontName_Click(); }); });
    connect(dynFontSize, &QComboBox::editTextChanged, this,
            [this] { vetext::Guarded("dynFontSize_Change", [&] { dynFontSize_Change(); }); });
    connect(dynFontSize, &QComboBox::activated, this,
            [this] { vetext::Guarded("dynFontSize_Click", [&] { dynFontSize_Click(); }); });
    connect(qApp, &QApplication::focusChanged, this, &txtCtrl::FocusChanged);
}

txtCtrl::~txtCtrl() = default;

void txtCtrl::Initialize() {
    QStringList families = QFontDatabase::families();
    std::sort(families.begin(), families.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    dynFontName->addItems(families);

    if (MinWidth_ == 0) {
        MinWidth_ = RoundHalfEven(width() * double(kTwipsPerPixel) + 100);
        MinHeight_ = RoundHalfEven((height() * double(kTwipsPerPixel) + 100) * 3 / 4);
    }

    dynFontName->setEditText(QString::fromLatin1(vetext::kDefaultFontFamily));
    for (int size = kFirstSize; size <= kLastSize; ++size) dynFontSize->addItem(QString::number(size));
    dynFontSize->setCurrentIndex(1);

    CreateToolbar();
    auto* rows = new QVBoxLayout(CoolBar1);
    rows->setContentsMargins(2, 1, 2, 2);
    rows->setSpacing(1);
    rows->addWidget(dynToolBar);
    auto* fonts = new QHBoxLayout;
    fonts->setContentsMargins(Pixels(kBoxLeft) - rows->contentsMargins().left(), 0, 0, 0);
    fonts->setSpacing(Pixels(kFontBoxGap));
    fonts->addWidget(dynFontName);
    fonts->addWidget(dynFontSize);
    fonts->addStretch(1);
    rows->addLayout(fonts);

    SetPressed(QStringLiteral("left"), true);
    hook_->HookWindow(this);
    LayOut();
}

void txtCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOut();
}

// The box fills the control below the cool bar. It is never re-filled with its own text
// here: that would mark the text changed, and lose the undo steps and the caret.
void txtCtrl::LayOut() {
    if (BottomMargin == 0) BottomMargin = kBottomMargin;
    CoolBar1->setGeometry(0, 0, width(), CoolBar1->sizeHint().height());
    const int left = Pixels(kBoxLeft);
    const int top = CoolBar1->geometry().bottom() + 1 + Pixels(kBoxGap);
    // Kept inside the control on the right as on the left, so the box's border shows.
    RTBox->setGeometry(left, top, qMax(0, width() - 2 * left),
                       qMax(0, height() - top - Pixels(BottomMargin)));
}

void txtCtrl::setFileName(const QString& newFN) {
    vetext::Guarded("FileName", [&] {
        if (newFN.isEmpty()) return;
        const std::optional<bool> isFile = vetext::OffWindow<bool>(
            newFN, [newFN](vetext::FileCall&) { return QFileInfo(newFN).isFile(); }, this);
        if (!isFile || !*isFile) return;
        if (!FileName_.isEmpty() && TextModified) {
            const klv::MsgResult answer =
                klv::MsgBox(FileName_ + QStringLiteral(" is changed, save it?"), klv::MsgButtons::OKCancel,
                            klv::MsgIcon::None, QStringLiteral("File Modified"), this);
            // A text that was not saved stays in the box, under its name.
            if (answer == klv::MsgResult::OK && !SaveDocument()) return;
        }
        const std::optional<std::optional<QByteArray>> bytes = vetext::OffWindow<std::optional<QByteArray>>(
            newFN, [newFN](vetext::FileCall& call) { return vetext::ReadDocumentBytes(newFN, call); }, this);
        if (!bytes || !*bytes) return;
        std::unique_ptr<QTextDocument> doc = RTBox->NewDocument();
        const rtf::RtfReadResult read = vetext::DocumentFromBytes(**bytes, *doc);
        RTBox->ReplaceDocument(std::move(doc));
        FileName_ = newFN;
        FileReadInPart = !read.whole();
        TextModified = false;
        RTBox_SelChange(true);
    });
}

QString txtCtrl::Text() const {
    QString text = RTBox->document()->toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

void txtCtrl::setText(const QString& textString) {
    QString text = textString;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    RTBox->setPlainText(text);
    RTBox_SelChange(true);
}

QString txtCtrl::RTFText() const { return QString::fromLatin1(rtf::WriteRtf(*RTBox->document())); }

void txtCtrl::setRTFText(const QString& rtfString) {
    std::unique_ptr<QTextDocument> doc = RTBox->NewDocument();
    rtf::ReadRtf(rtfString, *doc);
    RTBox->ReplaceDocument(std::move(doc));
    RTBox_SelChange(true);
}

void txtCtrl::setContainerHwnd(const QVariant& vNewValue) {
    bool ok = false;
    const double value = vNewValue.toDouble(&ok);
    if (!ok) {
        errors_.raise(kErrTypeMismatch, QStringLiteral("Type mismatch"));
        return;
    }
    const double rounded = std::nearbyint(value);
    if (rounded < INT32_MIN || rounded > INT32_MAX) {
        errors_.raise(kErrOverflow, QStringLiteral("Overflow"));
        return;
    }
    const qint32 h = qint32(rounded);
    // A handle names a native window; one this process does not know is hooked as nothing.
    auto window = [](qint32 handle) -> QObject* {
        return handle == 0 ? nullptr : QWidget::find(WId(quint32(handle)));
    };
    if (h == 0) {
        hook_->UnhookWindow(window(ContainerHwnd_));
        hook_->SetEditorWindow(nullptr);
        ContainerHwnd_ = 0;
        return;
    }
    if (h == ContainerHwnd_) return;
    if (ContainerHwnd_ != 0) hook_->UnhookWindow(window(ContainerHwnd_));
    hook_->HookWindow(window(h));
    hook_->SetEditorWindow(RTBox);
    ContainerHwnd_ = h;
}

void txtCtrl::setWysiwygDisplay(bool vNewValue) {
    WysiwygDisplay_ = vNewValue;
    if (!vNewValue) {
        RTBox->setLineWrapMode(QTextEdit::WidgetWidth);
        return;
    }
    if (std::unique_ptr<QPrinter> printer = vetext::CurrentPrinter())
        vetext::SetupWysiwygDisplay(*RTBox, *printer, vetext::kTwipsPerInch, vetext::kTwipsPerInch);
}

QVariantMap txtCtrl::TakeErrorInfo() { return errors_.take(); }

bool txtCtrl::Holds(const QWidget* widget) const {
    return widget && (widget == this || isAncestorOf(widget));
}

void txtCtrl::FocusChanged(QWidget* old, QWidget* now) {
    if (Holds(now) && !Holds(old)) emit GotFocus();
}
