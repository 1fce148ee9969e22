#include "app/about_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/frame_ids.h"
#include "appcore/app_version.h"

namespace app {
namespace {

QLabel* AddLabel(QVBoxLayout* layout, int id, const std::string& text) {
  auto* label = new QLabel(QString::fromStdString(text));
  label->setObjectName(QString::number(id));
  layout->addWidget(label);
  return label;
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QString::number(ids::kAboutDialog));
  setWindowTitle("About Halvern");
  auto* icon = new QLabel;
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  auto* texts = new QVBoxLayout;
  AddLabel(texts, ids::kAboutDescription, GetAppVersionString("FileDescription"));
  AddLabel(texts, ids::kAboutVersion, kAboutVersionText);
  AddLabel(texts, ids::kAboutCopyright, GetAppVersionString("LegalCopyright"));
  auto* ok = new QPushButton("OK");
  ok->setObjectName(QString::number(ids::kIdOk));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* row = new QHBoxLayout;
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addLayout(texts, 1);
  row->addWidget(ok, 0, Qt::AlignTop);
  setLayout(row);
}

}  // namespace app
