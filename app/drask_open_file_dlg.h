#pragma once
// The workbench's open dialog for charts: several files at once, and the
// filter last chosen remembered for the whole run (every open dialog starts
// with it).

#include <string>

#include "platform/ui/file_dialog.h"

namespace app {

// The filter of File > Open.
inline constexpr const char* kOpenChartFilter =
    "Digital Chart Format  (*.dcf)|*.dcf|Polish Format  (*.mp)|*.mp|OSM Format  (*.osm,*.xml)|*.osm;*.xml|"
    "S57/3 ENC  (*.000)|*.000|Raster  (*._bp)|*._bp|GeoTIFF  (*.tif,*.tiff)|*.tif;*.tiff|"
    "Visual Table  (*.vis.dcf)|*.vis.dcf|All files  (*.*)|*.*||";

class DraskOpenFileDlg : public platform::ui::CFileDialogEx {
 public:
  explicit DraskOpenFileDlg(const std::string& filter);
  // Starts with the remembered filter; OK remembers the one chosen.
  int DoModal() override;
  // The filter index every open dialog starts with (from 1).
  static int& RememberedFilterIndex();
};

}  // namespace app
