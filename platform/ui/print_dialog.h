#pragma once
// Printing for views that print their contents. The view paints on the
// printer it is given; the presenter asks for the printer (or shows the
// preview) and has the view paint. The workbench installs the windowed
// presenter (QPrintDialog, QPrintPreviewDialog); tests install one that
// prints into a PDF file; without one nobody can be asked and nothing prints.

#include <functional>
#include <string>

class QPrinter;

namespace platform::ui {

struct PrintRequest {
  std::string title;     // the document's name, the print job's title
  bool preview = false;  // the print preview instead of the print dialog
};

// Paints the whole document on the printer, page by page.
using PrintPainter = std::function<void(QPrinter& printer)>;
// Asks for the printer and paints through the painter: true when printed
// (a preview: when it was shown).
using PrintPresenter = std::function<bool(const PrintRequest& request, const PrintPainter& paint)>;

// Installs a presenter (empty: none); returns the previous one.
PrintPresenter setPrintPresenter(PrintPresenter presenter);
// Prints through the presenter; false when cancelled or nobody can be asked.
bool printDocument(const PrintRequest& request, const PrintPainter& paint);
// Installs the windowed presenter: dialogs modal to the active window.
void installWidgetPrintDialogs();

}  // namespace platform::ui
