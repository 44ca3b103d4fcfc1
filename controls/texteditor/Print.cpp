#include "controls/texteditor/Print.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>
#include <QTextEdit>

#include <cmath>

namespace vetext {

namespace {

constexpr double kTwipsPerPixel = 15.0;
constexpr double kMillimetresPerInch = 25.4;

PrinterFactory& Factory() {
    static PrinterFactory factory;
    return factory;
}

std::unique_ptr<QPrinter> SystemPrinter() {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) return nullptr;
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

// The area inside the margins, in device pixels; empty when the margins leave no room.
QRectF Body(const QSizeF& sheet, double dpiX, double dpiY, const Margins& margins) {
    const double toX = dpiX / kTwipsPerInch;
    const double toY = dpiY / kTwipsPerInch;
    const QRectF body(margins.left * toX, margins.top * toY,
                      sheet.width() - (double(margins.left) + margins.right) * toX,
                      sheet.height() - (double(margins.top) + margins.bottom) * toY);
    return body.width() > 0 && body.height() > 0 ? body : QRectF();
}

}  // namespace

PrinterFactory InstallPrinterFactory(PrinterFactory factory) {
    PrinterFactory previous = std::move(Factory());
    Factory() = std::move(factory);
    return previous;
}

std::unique_ptr<QPrinter> CurrentPrinter() { return Factory() ? Factory()() : SystemPrinter(); }

int PaintPages(const QTextDocument& source, QPainter& painter, const QSizeF& sheet, double dpiX, double dpiY,
               const Margins& margins, const std::function<bool()>& newPage) {
    const QRectF body = Body(sheet, dpiX, dpiY, margins);
    if (body.isEmpty()) return -1;

    // A copy laid out for the device, so the box on the screen keeps its own layout.
    std::unique_ptr<QTextDocument> doc(source.clone());
    doc->documentLayout()->setPaintDevice(painter.device());
    doc->setDocumentMargin(0);
    doc->setPageSize(body.size());

    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    // The layout's page count is final, so a page that holds nothing cannot repeat forever.
    const int pages = doc->pageCount();
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !newPage()) return -1;
        const QRectF view(0, page * body.height(), body.width(), body.height());
        painter.save();
        painter.translate(body.left(), body.top() - view.top());
        painter.setClipRect(view);
        context.clip = view;
        doc->documentLayout()->draw(&painter, context);
        painter.restore();
    }
    return pages;
}

int PrintRichText(const QTextDocument& doc, QPrinter& printer, int leftMargin, int topMargin, int rightMargin,
                  int bottomMargin) {
    // Margins count from the sheet's edges, whatever border the printer cannot reach.
    printer.setFullPage(true);
    const QSizeF sheet = printer.paperRect(QPrinter::DevicePixel).size();
    const Margins margins{leftMargin, topMargin, rightMargin, bottomMargin};
    // No job is started for margins that leave no room.
    if (Body(sheet, printer.logicalDpiX(), printer.logicalDpiY(), margins).isEmpty()) return 0;
    QPainter painter;
    if (!painter.begin(&printer)) return 0;
    const int pages = PaintPages(doc, painter, sheet, printer.logicalDpiX(), printer.logicalDpiY(), margins,
                                 [&printer] { return printer.newPage(); });
    if (pages <= 0) {
        printer.abort();
        painter.end();
        return 0;
    }
    painter.end();
    return pages;
}

int SetupWysiwygDisplay(QTextEdit& box, QPrinter& printer, int leftMargin, int rightMargin) {
    // Millimetres keep the sheet's width exact (A4's 210 mm is no whole number of points).
    const double sheet =
        std::round(printer.paperRect(QPrinter::Millimeter).width() / kMillimetresPerInch * kTwipsPerInch);
    const double width = sheet - rightMargin - leftMargin;
    if (!(width > 0 && width < 1e9)) return 0;
    box.setLineWrapMode(QTextEdit::FixedPixelWidth);
    box.setLineWrapColumnOrWidth(int(std::lround(width / kTwipsPerPixel)));
    return int(width);
}

}  // namespace vetext
