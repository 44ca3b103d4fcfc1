// The rich-text editor control VeTextCtrl: a box for rich text with a formatting toolbar,
// two font boxes and a pop-up menu of file and edit commands. Hosts create it by ProgID
// "VeTextCtrl.txtCtrl" and reach its members by name, or link this library and embed the
// widget directly; either way the host owns the instance.
//
// Members (properties, by name):
//   FileName      the default member; writing a path loads that file (asking first to save
//                 changed text under the old name). A file the box could not hold whole (cut
//                 short, or with parts the box has no place for) is never saved over by Save
//                 without a question: Save then asks for a name, as Save As does.
//   Text          the whole content as plain text, paragraphs joined by "\r\n"
//   RTFText       the whole content as RTF; plain text written here is shown as it is
//   ContainerHwnd a host window to hook, by its native handle (0: none)
//   MinWidth, MinHeight  twips, fixed when the control is created
//   WysiwygDisplay       lines break where they will on the current printer's sheet
// GotFocus is raised when the focus comes into the control from outside it, Change whenever its
// content changes (by typing, a command, or a member that writes it). A member that
// fails records its error, which the late-binding layer collects with TakeErrorInfo().
#pragma once

#include <QHash>
#include <QIcon>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include "controls/texteditor/VeTextCtrlGlobal.h"
#include "platform/com/MemberGuard.h"

class QAction;
class QComboBox;
class QMenu;
class QToolBar;

namespace vetext {
class ResizeHook;
class RichTextBox;
}  // namespace vetext

class VETEXTCTRL_EXPORT txtCtrl : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("DefaultProperty", "FileName")
    Q_PROPERTY(QString FileName READ FileName WRITE setFileName)
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(QString RTFText READ RTFText WRITE setRTFText)
    Q_PROPERTY(QVariant ContainerHwnd READ ContainerHwnd WRITE setContainerHwnd)
    Q_PROPERTY(int MinWidth READ MinWidth)
    Q_PROPERTY(int MinHeight READ MinHeight)
    Q_PROPERTY(bool WysiwygDisplay READ WysiwygDisplay WRITE setWysiwygDisplay)

public:
    explicit txtCtrl(QWidget* parent = nullptr);
    ~txtCtrl() override;

    QString FileName() const { return FileName_; }
    void setFileName(const QString& newFN);
    QString Text() const;
    void setText(const QString& textString);
    QString RTFText() const;
    void setRTFText(const QString& rtfString);
    QVariant ContainerHwnd() const { return QVariant(ContainerHwnd_); }
    void setContainerHwnd(const QVariant& vNewValue);
    int MinWidth() const { return MinWidth_; }
    int MinHeight() const { return MinHeight_; }
    bool WysiwygDisplay() const { return WysiwygDisplay_; }
    void setWysiwygDisplay(bool vNewValue);

    // {"Number", "Description", "Source"} of the last failed member, or empty; clears it.
    Q_INVOKABLE QVariantMap TakeErrorInfo();

signals:
    void GotFocus();
    void Change();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The frame (txtCtrl.cpp).
    void Initialize();
    void LayOut();
    void FocusChanged(QWidget* old, QWidget* now);
    bool Holds(const QWidget* widget) const;

    // Toolbar and font boxes (txtCtrlToolbar.cpp).
    void CreateToolbar();
    void dynToolBar_ButtonClick(QAction* button);
    void ToggleStyleButton(const QString& key, int& state);
    void StylePass(const QString& key);
    void RTBox_SelChange(bool force = false);
    void dynFontName_Change();
    void dynFontName_Click();
    void dynFontSize_Change();
    void dynFontSize_Click();
    QAction* Button(const QString& key) const;
    void SetPressed(const QString& key, bool pressed);
    void SetMixed(const QString& key, bool mixed);
    bool IsMixed(const QString& key) const;
    void SetBoxText(QComboBox* box, const QString& text);

    // Pop-up menu and commands (txtCtrlCommands.cpp).
    enum class EditMessage { Copy, Cut, Paste };
    void CreateMenu();
    void RTBox_MouseUp(Qt::MouseButton button, const QPoint& globalPos);
    void SendEditMessage(EditMessage message);
    void mnuEdit_search_Click();
    void mnuEdit_searchNext_Click();
    bool FindText(const QString& text);
    QString ShowOpenDialog();
    QString ShowSaveDialog();
    bool SaveDocument();
    bool SaveDocumentAs();
    bool ConfirmOverwrite(const QString& path);
    bool SaveTo(const QString& path);
    void PrintSelection();
    void PrintWhole();

    QWidget* CoolBar1 = nullptr;
    QToolBar* dynToolBar = nullptr;
    QComboBox* dynFontName = nullptr;
    QComboBox* dynFontSize = nullptr;
    vetext::RichTextBox* RTBox = nullptr;
    QMenu* mnuFile = nullptr;
    QHash<QString, QIcon> ImageList1;
    vetext::ResizeHook* hook_ = nullptr;

    QString FileName_;
    qint32 ContainerHwnd_ = 0;
    QString LastSearchText;
    int LastMatchStart = -1;  // -1: no match; a match may start at the first character
    int LastMatchLength = 0;
    int BottomMargin = 0;
    int MinWidth_ = 0;
    int MinHeight_ = 0;
    bool WysiwygDisplay_ = false;
    bool TextModified = false;
    bool FileReadInPart = false;  // the box holds less than the file under FileName

    int AlignmentState = 0;
    int BoldState = 0;
    int ItalicState = 0;
    int UnderlineState = 0;
    int IndentState = 0;
    int BulletState = 0;

    bool following_ = false;  // the boxes are being set from the selection
    struct Followed {
        const void* document = nullptr;
        int anchor = -1;
        int position = -1;
        int revision = -1;
    } followed_;
    klv::com::ErrorRecord errors_;
};
