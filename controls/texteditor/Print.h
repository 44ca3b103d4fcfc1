// Printing of the editor's text and the printer-matched line width (module Print).
// "The current printer" is the system's default one; a host or a test may install another
// source of printers. Nothing here shows a message: a missing printer prints nothing.
#pragma once

#include <QPrinter>
#include <QSizeF>

#include <functional>
#include <memory>

#include "controls/texteditor/VeTextCtrlGlobal.h"

class QPainter;
class QTextDocument;
class QTextEdit;

namespace vetext {

inline constexpr int kTwipsPerInch = 1440;

// Margins in twips, measured from the edges of the sheet.
struct Margins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

using PrinterFactory = std::function<std::unique_ptr<QPrinter>()>;
// Installs the source of the current printer and returns the one it replaces; an empty
// factory restores the system's default printer.
VETEXTCTRL_EXPORT PrinterFactory InstallPrinterFactory(PrinterFactory factory);
// A printer set up for the current printer, or null when the system has none.
VETEXTCTRL_EXPORT std::unique_ptr<QPrinter> CurrentPrinter();

// Draws the whole document, page by page, onto a painter whose device is a sheet of the
// given size in device pixels at the given resolution; the text lies inside the margins.
// newPage starts the next sheet and returns false when it cannot. The number of pages
// drawn, or -1 when the margins leave no room or a sheet could not be started.
VETEXTCTRL_EXPORT int PaintPages(const QTextDocument& doc, QPainter& painter, const QSizeF& sheet,
                                 double dpiX, double dpiY, const Margins& margins,
                                 const std::function<bool()>& newPage);

// Prints the whole document on the printer as one job. The number of pages printed; 0
// when nothing could be printed, and then the job is aborted rather than left open.
VETEXTCTRL_EXPORT int PrintRichText(const QTextDocument& doc, QPrinter& printer, int leftMargin,
                                    int topMargin, int rightMargin, int bottomMargin);

// Breaks the box's lines at the printer's line width: the sheet width less both margins.
// The width in twips, or 0 when the margins leave no room (the box keeps its layout).
VETEXTCTRL_EXPORT int SetupWysiwygDisplay(QTextEdit& box, QPrinter& printer, int leftMargin, int rightMargin);

}  // namespace vetext
