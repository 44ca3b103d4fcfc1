// The editor's rich-text box (RTBox): a QTextEdit whose clipboard speaks RTF through the
// program's reader and writer, whose whole document can be replaced at once (a load is
// read into a document of its own and then shown, so a large file is not laid out piece by
// piece as it is read), which reports a right-button release instead of showing Qt's menu,
// and which asks the window it lies on for the size its document needs.
#pragma once

#include <QTextEdit>

#include <memory>

class QTextDocument;

namespace vetext {

// The box's defaults: Arial, 9 points; the indent step that bulleted paragraphs take.
inline constexpr const char* kDefaultFontFamily = "Arial";
inline constexpr int kDefaultPointSize = 9;
inline constexpr int kIndentStepTwips = 300;

class RichTextBox : public QTextEdit {
    Q_OBJECT

public:
    explicit RichTextBox(QWidget* parent = nullptr);

    // An empty document set up as the box's own: default font and indent step.
    std::unique_ptr<QTextDocument> NewDocument() const;
    // Shows doc in place of the current document, which goes.
    void ReplaceDocument(std::unique_ptr<QTextDocument> doc);

signals:
    void MouseUp(Qt::MouseButton button, const QPoint& globalPos);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Configure(QTextDocument& doc) const;
    void WatchLayout();
    void RequestResize(const QSizeF& documentSize);

    int requestedHeight_ = -1;
};

}  // namespace vetext
