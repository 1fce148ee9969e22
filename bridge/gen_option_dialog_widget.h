#pragma once
// The window of the generalisation's two option dialogs ("Generalization
// options" and "Smoothing options"): the controls of the dialog's template,
// each named by its number, kept in step with the dialog's model.

#include <map>

#include <QDialog>

#include "chart/generalise/gen_option_dialogs.h"

class QWidget;

class GenOptionDialogWidget : public QDialog {
 public:
  GenOptionDialogWidget(GenDialogModel& model, QWidget* parent);

 private:
  void addControl(const GenControl& control, QWidget* widget);
  QWidget* makeControl(const GenControl& control);
  // Shows what the model holds: checks, enabled states, texts.
  void showModel();

  GenDialogModel& m_model;
  std::map<int, QWidget*> m_controls;
};

// The presenter of the generalisation's dialogs: shows the dialog modally
// over the context (a QWidget*, or null) and answers kIdOk or kIdCancel.
int PresentGenOptionDialog(GenDialogModel& model, void* context);
