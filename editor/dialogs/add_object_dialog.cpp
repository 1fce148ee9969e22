/*
 * Offers the dictionaries and the object classes of the chosen one in two linked lists, and hands
 * back the confirmed pair. The constructor picks the starting dictionary, from the remembered line
 * or else the chart's version, and fillClasses rebuilds the class list then and after each change
 * of dictionary. The remembered positions are static, so all instances share them. The chosen
 * values are set in accept alone.
 */
#include "editor/dialogs/add_object_dialog.h"

#include <algorithm>

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include "chart/model/chart_dictionaries.h"
#include "platform/win/codepage.h"
#include "support/dictionary/dict_handle.h"

namespace {

bool offered(const DictHandle* dictionary) {
  const std::int32_t version = Dict_GetVersion(dictionary);
  return version > 1 && version % 10 != 2;
}

QString addObjectText(const char* text) {
  return QString::fromStdU16String(platform::win::toUtf16(text ? text : "", platform::win::ansiCodePage()));
}

}  // namespace

int& DraskAddObjectDlg::RememberedDictionary() {
  static int position = -1;
  return position;
}

int& DraskAddObjectDlg::RememberedClass() {
  static int position = 0;
  return position;
}

DraskAddObjectDlg::DraskAddObjectDlg(std::int32_t chartVersion, QWidget* parent) : QDialog(parent) {
  setObjectName(QString::number(kAddObjectDialogId));
  setWindowTitle(QStringLiteral("Add new object"));
  m_dictionaries = new QComboBox(this);
  m_dictionaries->setObjectName(QString::number(kAddObjectDictionaryListId));
  m_classes = new QComboBox(this);
  m_classes->setObjectName(QString::number(kAddObjectClassListId));
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("1"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("2"));
  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("Dictionary:"), m_dictionaries);
  form->addRow(QStringLiteral("Object type:"), m_classes);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  form->addRow(buttons);
  connect(ok, &QPushButton::clicked, this, &DraskAddObjectDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // The blocker lasts until the constructor ends, so the selections made here reach no slot and
  // fillClasses is called by hand.
  const QSignalBlocker quiet(m_dictionaries);
  for (int i = 0; i < ch_DictionaryCount(); ++i) {
    DictHandle* dictionary = ch_DictionaryAt(i);
    if (!dictionary || !offered(dictionary)) continue;
    m_dictionaries->addItem(addObjectText(Dict_GetTitle(dictionary)), i);
    const int line = m_dictionaries->count() - 1;
    if (line == RememberedDictionary()) {
      m_dictionaries->setCurrentIndex(line);
      fillClasses(RememberedClass());
    }
  }
  if (m_dictionaries->count() > 0 && m_dictionaries->currentIndex() != RememberedDictionary()) {
    int line = -1;
    if (chartVersion != 0) {
      for (int i = m_dictionaries->count() - 1; i >= 0 && line < 0; --i)
        if (Dict_GetVersion(ch_DictionaryAt(m_dictionaries->itemData(i).toInt())) == chartVersion) line = i;
    } else {
      line = RememberedDictionary();
    }
    line = std::max(line, 0);
    if (line >= m_dictionaries->count()) line = 0;
    RememberedDictionary() = line;
    m_dictionaries->setCurrentIndex(line);
    fillClasses(0);
  }
  // The line is remembered at once, even if the dialog is cancelled later.
  connect(m_dictionaries, &QComboBox::currentIndexChanged, this, [this](int line) {
    RememberedDictionary() = line;
    fillClasses(0);
  });
}

void DraskAddObjectDlg::fillClasses(int position) {
  m_classes->clear();
  const int line = m_dictionaries->currentIndex();
  DictHandle* dictionary = line >= 0 ? ch_DictionaryAt(m_dictionaries->itemData(line).toInt()) : nullptr;
  for (int n = 0; dictionary && n < Dict_GetObjectCount(dictionary); ++n) {
    const std::int16_t item = Dict_GetObjectItem(n, dictionary);
    m_classes->addItem(addObjectText(Dict_GetItemTitle(item, dictionary)), static_cast<int>(item));
  }
  // A position beyond this dictionary's classes falls back to the first. An empty list gets no
  // selection, yet 0 is remembered.
  if (position >= m_classes->count()) position = 0;
  m_classes->setCurrentIndex(m_classes->count() > 0 ? position : -1);
  RememberedClass() = std::max(position, 0);
}

void DraskAddObjectDlg::accept() {
  // Without a valid dictionary line and a class the dialog stays open, since QDialog::accept is
  // not reached.
  const int line = RememberedDictionary();
  if (line < 0 || line >= m_dictionaries->count() || m_classes->currentIndex() < 0) return;
  m_dictionary = ch_DictionaryAt(m_dictionaries->itemData(line).toInt());
  RememberedClass() = m_classes->currentIndex();
  m_classItem = m_classes->currentData().toInt();
  QDialog::accept();
}
