#pragma once
// TVQuery: the items of one query as a table the user edits in place: the
// connector, the attribute (by its dictionary title), the operator and the
// value text. An edit is taken into the query only by CommitEdit, which
// refuses a value the attribute's type cannot read (the query keeps what
// it had; the caller drops the action that asked for the commit).

#include <QTableWidget>

namespace editor {
class DraskQuery;
}

class TVQuery : public QTableWidget {
 public:
  explicit TVQuery(QWidget* parent = nullptr);
  // Shows the query's items (null: none).
  void SetQuery(editor::DraskQuery* query);
  editor::DraskQuery* Query() const { return m_query; }
  // Takes every row into the query: false (nothing taken from the refused
  // row on) when a value does not read.
  bool CommitEdit();
  // The row shown for each item again from the query.
  void Refill();

 private:
  void fillRow(int row);

  editor::DraskQuery* m_query = nullptr;
};
