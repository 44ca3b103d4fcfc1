// The editor control's toolbar and font boxes: what each button does, how the boxes apply
// a name or a size, and how buttons and boxes follow the selection.
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QKeySequence>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>

#include <iterator>

#include "controls/texteditor/ControlGuard.h"
#include "controls/texteditor/RichTextBox.h"
#include "controls/texteditor/SelectionFormat.h"
#include "controls/texteditor/ToolbarPictures.h"
#include "controls/texteditor/txtCtrl.h"

using vetext::Tri;

namespace {

enum class Style { Group, Plain, Separator };

struct Entry {
    const char* key;
    Style style;
    const char* toolTip;
};

constexpr Entry kEntries[] = {
    {"open", Style::Group, "Open text file."},   {"save", Style::Group, "Save text file."},
    {"print", Style::Group, "Print text."},      {nullptr, Style::Separator, nullptr},
    {"copy", Style::Group, "Copy text."},        {"cut", Style::Group, "Cut text."},
    {"paste", Style::Group, "Paste text."},      {"search", Style::Group, "Find text."},
    {nullptr, Style::Separator, nullptr},        {"left", Style::Group, "Left justified text."},
    {"center", Style::Group, "Centered text."},  {"right", Style::Group, "Right justified text."},
    {nullptr, Style::Separator, nullptr},        {"bold", Style::Plain, "Bold text."},
    {"italic", Style::Plain, "Italicize text."}, {"underline", Style::Plain, "Underline text."},
    {nullptr, Style::Separator, nullptr},        {"bullet", Style::Plain, "Bulleted text."},
    {"indent", Style::Plain, "Indented text."},
};

// The indent that the "indent" button gives a paragraph, in twips.
constexpr int kIndentTwips = 300;

const char* const kMixed = "mixed";

QKeySequence styleKeys(const QString& key) {
    if (key == QLatin1String("bold")) return QKeySequence::Bold;
    if (key == QLatin1String("italic")) return QKeySequence::Italic;
    if (key == QLatin1String("underline")) return QKeySequence::Underline;
    return {};
}

const QString kAlignmentKeys[] = {QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("center")};

}  // namespace

void txtCtrl::CreateToolbar() {
    dynToolBar = new QToolBar(CoolBar1);
    dynToolBar->setObjectName(QStringLiteral("dynToolBar"));
    dynToolBar->setIconSize(QSize(16, 16));
    dynToolBar->setFloatable(false);
    dynToolBar->setMovable(false);
    connect(dynToolBar, &QToolBar::actionTriggered, this, [this](QAction* button) {
        vetext::Guarded("dynToolBar_ButtonClick", [&] { dynToolBar_ButtonClick(button); });
    });

    for (const Entry& e : kEntries)
        if (e.key)
            ImageList1.insert(QString::fromLatin1(e.key), vetext::ToolbarPicture(QString::fromLatin1(e.key)));

    // Group buttons between the same separators release one another.
    QActionGroup* group = nullptr;
    for (const Entry& e : kEntries) {
        if (e.style == Style::Separator) {
            dynToolBar->addSeparator();
            group = nullptr;
            continue;
        }
        const QString key = QString::fromLatin1(e.key);
        QAction* button = dynToolBar->addAction(ImageList1.value(key), key);
        button->setObjectName(key);
        button->setToolTip(QString::fromLatin1(e.toolTip));
        button->setProperty(kMixed, false);
        button->setCheckable(true);
        // The style buttons take the keys every editor gives them, wherever the focus is in the control.
        if (const QKeySequence keys = styleKeys(key); !keys.isEmpty()) {
            button->setShortcut(keys);
            button->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(button);
        }
        if (e.style == Style::Group) {
            if (!group) {
                group = new QActionGroup(dynToolBar);
                group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
            }
            group->addAction(button);
        }
    }
}

QAction* txtCtrl::Button(const QString& key) const { return dynToolBar->findChild<QAction*>(key); }

void txtCtrl::SetPressed(const QString& key, bool pressed) {
    if (QAction* button = Button(key); button && button->isChecked() != pressed) button->setChecked(pressed);
}

void txtCtrl::SetMixed(const QString& key, bool mixed) {
    QAction* button = Button(key);
    if (!button || button->property(kMixed).toBool() == mixed) return;
    button->setProperty(kMixed, mixed);
    button->setIcon(mixed ? vetext::MixedPicture(key) : ImageList1.value(key));
}

bool txtCtrl::IsMixed(const QString& key) const {
    QAction* button = Button(key);
    return button && button->property(kMixed).toBool();
}

void txtCtrl::dynToolBar_ButtonClick(QAction* button) {
    const QString key = button->objectName();
    auto align = [&](int state) {
        AlignmentState = state;
        SetPressed(key, true);
        SetMixed(key, false);
        vetext::SetAlignment(*RTBox, state);
    };
    auto toggle = [&](int& state) {
        ToggleStyleButton(key, state);
        SetMixed(key, false);
    };
    if (key == QLatin1String("left")) {
        align(vetext::kAlignLeft);
    } else if (key == QLatin1String("center")) {
        align(vetext::kAlignCenter);
    } else if (key == QLatin1String("right")) {
        align(vetext::kAlignRight);
    } else if (key == QLatin1String("bold")) {
        toggle(BoldState);
    } else if (key == QLatin1String("italic")) {
        toggle(ItalicState);
    } else if (key == QLatin1String("underline")) {
        toggle(UnderlineState);
    } else if (key == QLatin1String("indent")) {
        toggle(IndentState);
    } else if (key == QLatin1String("bullet")) {
        toggle(BulletState);
    } else {
        // The command buttons come up again as soon as their command is under way.
        SetPressed(key, false);
        if (key == QLatin1String("copy")) {
            SendEditMessage(EditMessage::Copy);
        } else if (key == QLatin1String("cut")) {
            SendEditMessage(EditMessage::Cut);
        } else if (key == QLatin1String("paste")) {
            SendEditMessage(EditMessage::Paste);
        } else if (key == QLatin1String("search")) {
            mnuEdit_search_Click();
        } else if (key == QLatin1String("open")) {
            setFileName(ShowOpenDialog());
        } else if (key == QLatin1String("save")) {
            SaveDocument();
        } else if (key == QLatin1String("print")) {
            PrintWhole();
        }
    }
    StylePass(key);
    RTBox->setFocus();
}

void txtCtrl::ToggleStyleButton(const QString& key, int& state) {
    state = state == 1 ? 0 : 1;
    SetPressed(key, state == 1);
}

// Applies the clicked style button's state to the selection. Only the clicked button's own
// attribute is written: a state compared for another attribute could restyle text that
// the user did not ask to restyle. A mixed selection is left as it is.
void txtCtrl::StylePass(const QString& key) {
    if (IsMixed(key)) return;
    const vetext::SelectionFormat now = vetext::ReadSelectionFormat(*RTBox);
    auto apply = [](Tri current, int state, auto&& set) {
        if (current != Tri::Mixed && (current == Tri::On) != (state == 1)) set(state == 1);
    };
    if (key == QLatin1String("bold")) {
        apply(now.bold, BoldState, [&](bool on) { vetext::SetBold(*RTBox, on); });
    } else if (key == QLatin1String("italic")) {
        apply(now.italic, ItalicState, [&](bool on) { vetext::SetItalic(*RTBox, on); });
    } else if (key == QLatin1String("underline")) {
        apply(now.underline, UnderlineState, [&](bool on) { vetext::SetUnderline(*RTBox, on); });
    } else if (key == QLatin1String("indent")) {
        // Only ever 0 or 300: an indent of another size stays while the button is down.
        if (now.leftIndent && *now.leftIndent == 0 && IndentState == 1)
            vetext::SetLeftIndent(*RTBox, kIndentTwips);
        else if (now.leftIndent && *now.leftIndent != 0 && IndentState == 0)
            vetext::SetLeftIndent(*RTBox, 0);
    } else if (key == QLatin1String("bullet")) {
        apply(now.bullets, BulletState, [&](bool on) { vetext::SetBullets(*RTBox, on); });
    }
}

// Shows the selection on the buttons and in the boxes. The style states follow the
// buttons, so a later click starts from what the user sees.
void txtCtrl::RTBox_SelChange(bool force) {
    const QTextCursor cursor = RTBox->textCursor();
    const Followed now{RTBox->document(), cursor.anchor(), cursor.position(), RTBox->document()->revision()};
    if (!force && now.document == followed_.document && now.anchor == followed_.anchor &&
        now.position == followed_.position && now.revision == followed_.revision)
        return;  // the same move reported twice (cursor and selection)
    followed_ = now;

    const vetext::SelectionFormat f = vetext::ReadSelectionFormat(*RTBox);
    auto show = [&](const QString& key, Tri value, int& state) {
        SetPressed(key, value == Tri::On);
        SetMixed(key, value == Tri::Mixed);
        state = value == Tri::On ? 1 : 0;
    };
    show(QStringLiteral("bold"), f.bold, BoldState);
    show(QStringLiteral("italic"), f.italic, ItalicState);
    show(QStringLiteral("underline"), f.underline, UnderlineState);
    if (f.alignment) {
        SetPressed(kAlignmentKeys[*f.alignment], true);
        AlignmentState = *f.alignment;
    }
    for (const QString& key : kAlignmentKeys) SetMixed(key, !f.alignment);

    BulletState = f.bullets != Tri::Off ? 1 : 0;
    SetPressed(QStringLiteral("bullet"), BulletState == 1);
    SetMixed(QStringLiteral("bullet"), false);
    IndentState = !f.leftIndent || *f.leftIndent != 0 ? 1 : 0;
    SetPressed(QStringLiteral("indent"), IndentState == 1);
    SetMixed(QStringLiteral("indent"), false);

    SetBoxText(dynFontName, f.fontName.value_or(QString()));
    SetBoxText(dynFontSize, f.fontSize ? QString::number(*f.fontSize) : QString());
}

// Showing the selection's own name and size writes nothing back: the text keeps its
// format, and a mere move of the caret does not count as a change of the text.
void txtCtrl::SetBoxText(QComboBox* box, const QString& text) {
    if (box->currentText() == text) return;
    following_ = true;
    box->setEditText(text);
    following_ = false;
}

void txtCtrl::dynFontName_Change() {
    if (following_) return;
    const QString name = dynFontName->currentText();
    if (!name.isEmpty()) vetext::SetFontName(*RTBox, name);
}

void txtCtrl::dynFontName_Click() {
    dynFontName_Change();
    RTBox->setFocus();
}

void txtCtrl::dynFontSize_Change() {
    if (following_) return;
    // A text that is no size (a letter, 0) sets nothing; the box keeps what the user typed.
    const QString size = dynFontSize->currentText();
    if (!size.isEmpty()) vetext::SetFontSize(*RTBox, size);
}

void txtCtrl::dynFontSize_Click() {
    dynFontSize_Change();
    RTBox->setFocus();
}
