#include "app/list_columns.h"

#include <QHeaderView>

#include <cstdint>
#include <optional>
#include <vector>

#include "appcore/shell/settings_store.h"
#include "platform/bytes/byte_io.h"

namespace app {
namespace {

std::string workspaceSection(const std::string& section) {
  return std::string(appcore::kWorkspaceSection) + "\\" + section;
}

std::vector<std::uint8_t> packed(const std::vector<std::int32_t>& values) {
  platform::bytes::ByteWriter writer;
  for (std::int32_t value : values) writer.u32le(static_cast<std::uint32_t>(value));
  const std::vector<std::byte> bytes = writer.take();
  std::vector<std::uint8_t> out;
  for (std::byte b : bytes) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

// The stored values when there are exactly count of them.
std::optional<std::vector<std::int32_t>> unpacked(const std::optional<std::vector<std::uint8_t>>& bytes, int count) {
  if (!bytes || bytes->size() != static_cast<std::size_t>(count) * 4) return std::nullopt;
  platform::bytes::ByteReader reader{std::span<const std::uint8_t>(*bytes)};
  std::vector<std::int32_t> values;
  for (int i = 0; i < count; ++i) values.push_back(static_cast<std::int32_t>(reader.u32le()));
  return values;
}

}  // namespace

bool SaveListColumns(const QHeaderView* header, const std::string& section, int what) {
  if (!header || section.empty() || header->count() == 0) return false;
  const int count = header->count();
  appcore::SettingsStore& store = appcore::AppSettings();
  const std::string group = workspaceSection(section);
  if (what & kListColumnOrder) {
    std::vector<std::int32_t> order;
    for (int visual = 0; visual < count; ++visual) order.push_back(header->logicalIndex(visual));
    store.writeBytes(group, "ColumnOrder", packed(order));
  }
  if (what & kListColumnWidth) {
    std::vector<std::int32_t> widths;
    for (int visual = 0; visual < count; ++visual) widths.push_back(header->sectionSize(header->logicalIndex(visual)));
    store.writeBytes(group, "ColumnWidth", packed(widths));
  }
  return true;
}

bool RestoreListColumns(QHeaderView* header, const std::string& section, int what) {
  if (!header || section.empty() || header->count() == 0) return false;
  const int count = header->count();
  const appcore::SettingsStore& store = appcore::AppSettings();
  const std::string group = workspaceSection(section);
  if (what & kListColumnOrder) {
    const auto order = unpacked(store.findBytes(group, "ColumnOrder"), count);
    if (!order) return false;
    for (int visual = 0; visual < count; ++visual) {
      const int logical = (*order)[static_cast<std::size_t>(visual)];
      if (logical >= 0 && logical < count) header->moveSection(header->visualIndex(logical), visual);
    }
  }
  if (what & kListColumnWidth) {
    const auto widths = unpacked(store.findBytes(group, "ColumnWidth"), count);
    if (!widths) return false;
    for (int visual = 0; visual < count; ++visual)
      header->resizeSection(header->logicalIndex(visual), (*widths)[static_cast<std::size_t>(visual)]);
  }
  return true;
}

}  // namespace app
