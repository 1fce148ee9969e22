#pragma once
// AddressToolDlg: the modeless "Address Tool". It works through the address
// objects of the active queried set group by group (the addresses sharing a
// street text), proposes the chart's streets ranked by name and nearness,
// and on Accept gives the chosen street's name and place to the group.
// Accept or Ignore takes the group out of the set and moves to the next.

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class DraskEditorDoc;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

inline constexpr int kAddressToolId = 727;

class AddressToolDlg : public QDialog {
 public:
  AddressToolDlg(DraskEditorDoc* document, std::int32_t row, QWidget* parent = nullptr);

  // The group of the current row, the view on it and the ranked streets.
  void UpdateCandidates();
  // Accepting (the chosen street given to the group) or not, the group
  // leaves the active set and the lowest address left becomes current;
  // false (the tool closed) when none is left or no set is active.
  bool Next(bool accept);
  void OnStreetSelChange();

  std::int32_t CurrentRow() const { return m_row; }
  const std::string& CurrentName() const { return m_name; }
  QListWidget* Candidates() const { return m_candidates; }
  QGroupBox* Addresses() const { return m_addresses; }

  // The range choice (0 "100 m" … 4 "everywhere") and the auto-ignore flag of the program.
  static int& RangeChoice();
  static bool& AutoIgnore();

 protected:
  void reject() override;

 private:
  void accepted(bool accept);
  int rangeMetres() const;

  DraskEditorDoc* m_document;
  std::int32_t m_row;
  std::string m_name;
  std::vector<std::int32_t> m_highlightedStreets;
  QGroupBox* m_addresses = nullptr;
  QLabel* m_nameLabel = nullptr;
  QListWidget* m_candidates = nullptr;
  QPushButton* m_accept = nullptr;
  QComboBox* m_range = nullptr;
  QCheckBox* m_allStreets = nullptr;
  QCheckBox* m_autoIgnore = nullptr;
};
