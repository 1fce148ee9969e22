#include "platform/ui/print_dialog.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <mutex>

namespace platform::ui {
namespace {

std::mutex g_presenterLock;
PrintPresenter g_presenter;

bool showWidgetPrintDialog(const PrintRequest& request, const PrintPainter& paint) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(QString::fromStdString(request.title));
  if (request.preview) {
    QPrintPreviewDialog preview(&printer, QApplication::activeWindow());
    preview.setObjectName("PrintPreviewDialog");
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, [&](QPrinter* target) { paint(*target); });
    preview.exec();
    return true;
  }
  QPrintDialog dialog(&printer, QApplication::activeWindow());
  dialog.setObjectName("PrintDialog");
  if (dialog.exec() != QDialog::Accepted) return false;
  paint(printer);
  return true;
}

}  // namespace

PrintPresenter setPrintPresenter(PrintPresenter presenter) {
  std::lock_guard<std::mutex> lock(g_presenterLock);
  std::swap(g_presenter, presenter);
  return presenter;
}

bool printDocument(const PrintRequest& request, const PrintPainter& paint) {
  PrintPresenter presenter;
  {
    std::lock_guard<std::mutex> lock(g_presenterLock);
    presenter = g_presenter;
  }
  return presenter && presenter(request, paint);
}

void installWidgetPrintDialogs() { setPrintPresenter(showWidgetPrintDialog); }

}  // namespace platform::ui
