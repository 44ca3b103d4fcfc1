#include "controls/texteditor/RichTextBox.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <cmath>

#include "controls/texteditor/Resize.h"
#include "platform/rtf/RtfReader.h"
#include "platform/rtf/RtfWriter.h"

namespace vetext {

namespace {

constexpr double kTwipsPerPixel = 15.0;

// The names other programs put RTF on the clipboard under; the first is the one we offer.
const QStringList& RtfMimeTypes() {
    static const QStringList types = {QStringLiteral("text/rtf"), QStringLiteral("application/rtf"),
                                      QStringLiteral("text/richtext")};
    return types;
}

// Pictures live in a document's resources, which a fragment does not carry: the
// pictures that `to` shows and lacks come from `from`.
void CopyPictures(const QTextDocument& from, QTextDocument& to) {
    for (QTextBlock block = to.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat()) continue;
            const QUrl name(f.toImageFormat().name());
            if (to.resource(QTextDocument::ImageResource, name).isValid()) continue;
            const QVariant picture = from.resource(QTextDocument::ImageResource, name);
            if (picture.isValid()) to.addResource(QTextDocument::ImageResource, name, picture);
        }
    }
}

}  // namespace

RichTextBox::RichTextBox(QWidget* parent) : QTextEdit(parent) {
    // Text in scripts that need no shaping is laid out from the font's own glyphs and kerning,
    // at a third of what the shaper takes for a long note; scripts that need it are still
    // shaped. The documents the box shows take the strategy with its font.
    QFont base(QString::fromLatin1(kDefaultFontFamily), kDefaultPointSize);
    base.setStyleStrategy(QFont::PreferNoShaping);
    setFont(base);
    Configure(*document());
    WatchLayout();
}

void RichTextBox::Configure(QTextDocument& doc) const {
    doc.setDefaultFont(font());
    doc.setIndentWidth(kIndentStepTwips / kTwipsPerPixel);
}

std::unique_ptr<QTextDocument> RichTextBox::NewDocument() const {
    auto doc = std::make_unique<QTextDocument>();
    Configure(*doc);
    return doc;
}

void RichTextBox::ReplaceDocument(std::unique_ptr<QTextDocument> doc) {
    // The first document belongs to Qt's text control, which deletes it itself.
    QPointer<QTextDocument> old = document();
    doc->setParent(this);
    setDocument(doc.release());
    if (old && old->parent() == this) delete old;
    WatchLayout();
}

void RichTextBox::WatchLayout() {
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &RichTextBox::RequestResize, Qt::UniqueConnection);
}

void RichTextBox::RequestResize(const QSizeF& documentSize) {
    QWidget* window = parentWidget();
    if (!window) return;
    // Only a change of the room the text needs is asked for, so a box that its window
    // sized otherwise keeps that size until its text grows or shrinks.
    const int needed = int(std::ceil(documentSize.height())) + 2 * frameWidth();
    if (needed == requestedHeight_) return;
    requestedHeight_ = needed;
    ResizeRequest request;
    request.right = width();
    request.bottom = needed;
    RequestResizeEvent event(request);
    QCoreApplication::sendEvent(window, &event);
}

bool RichTextBox::canInsertFromMimeData(const QMimeData* source) const {
    for (const QString& type : RtfMimeTypes())
        if (source->hasFormat(type)) return true;
    return source->hasText();
}

void RichTextBox::insertFromMimeData(const QMimeData* source) {
    for (const QString& type : RtfMimeTypes()) {
        if (!source->hasFormat(type)) continue;
        std::unique_ptr<QTextDocument> pasted = NewDocument();
        rtf::ReadRtf(source->data(type), *pasted);
        textCursor().insertFragment(QTextDocumentFragment(pasted.get()));
        CopyPictures(*pasted, *document());
        ensureCursorVisible();
        return;
    }
    if (!source->hasText()) return;
    // Text takes the box's own format at the insertion point.
    QString text = source->text();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    textCursor().insertText(text);
    ensureCursorVisible();
}

QMimeData* RichTextBox::createMimeDataFromSelection() const {
    // Qt's own data lists a fixed set of formats, so RTF goes into data of our own.
    const std::unique_ptr<QMimeData> qt(QTextEdit::createMimeDataFromSelection());
    auto* mime = new QMimeData;
    mime->setText(qt->text());
    mime->setHtml(qt->html());
    std::unique_ptr<QTextDocument> selection = NewDocument();
    QTextCursor(selection.get()).insertFragment(textCursor().selection());
    CopyPictures(*document(), *selection);
    mime->setData(RtfMimeTypes().front(), rtf::WriteRtf(*selection));
    return mime;
}

void RichTextBox::mouseReleaseEvent(QMouseEvent* event) {
    QTextEdit::mouseReleaseEvent(event);
    emit MouseUp(event->button(), event->globalPosition().toPoint());
}

void RichTextBox::contextMenuEvent(QContextMenuEvent* event) {
    // The control shows its own menu when the right button comes up.
    event->accept();
}

}  // namespace vetext
