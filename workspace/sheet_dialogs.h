#pragma once
// The dialogs of the base document's commands, asked through one interface:
// the workbench installs the real dialogs, tests install answers, and
// without either nobody can be asked and each dialog counts as cancelled.

struct ZizEdovive;
class CtxSheetDoc;

class SheetDialogs {
 public:
  virtual ~SheetDialogs() = default;
  // "Feature layers" over the context's display groups: true after OK (the
  // dialog has written the groups).
  virtual bool FeatureLayers(ZizEdovive* context) {
    (void)context;
    return false;
  }
  // "Set transparency": shows the percentage, and after OK (true) holds the new one.
  virtual bool Transparency(int& percent) {
    (void)percent;
    return false;
  }
  // "Object description" over the document's tree view: true when OK gave
  // the tree new description flags.
  virtual bool ObjectDescription(CtxSheetDoc& document) {
    (void)document;
    return false;
  }
  // The inspection document's "Chart List" dialog, modal.
  virtual void InspectionChartList(CtxSheetDoc& document) { (void)document; }
};

// The dialogs in use (never null); installing null puts back the ones that ask nobody.
SheetDialogs& sheetDialogs();
void setSheetDialogs(SheetDialogs* dialogs);
