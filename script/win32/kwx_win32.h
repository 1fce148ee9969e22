#pragma once
// kwxWin32: the first extension layer of the interpreter chain (ids from
// 0x100101). Its 52 built-ins draw on the drawing target with pens, brushes,
// fonts, lines, arcs, polygons and texts (the device contexts of
// platform/gdi; scripts hold their objects as plain numbers), draw a bearing
// arc, a bearing line and a labelled marker line of their own, show a message
// box, start programs with an optional wait, and open the script dialogs. It
// also shows every message of the engine in a "puts()" box.
//
// The layer does not own the device context it draws on: whoever runs a
// drawing script sets the drawing target before the run; without one every
// drawing call fails with the platform's failure value.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/handles.h"
#include "script/core/interpreter.h"

class kwxWin32 : public kwxProc {
 public:
  static constexpr std::int32_t kWin32Base = 0x100100;
  // Command lines "Exec*2" accepts, in bytes (the original's working buffer).
  static constexpr std::size_t kLongestCommandLine = 1023;

  // The rows of kwxWin32's table, in id order.
  static std::span<const BuiltinRow<kwxWin32>> Builtins();

  int ResolveUnknownName(std::string_view name) override;
  void RegisterBuiltins() override;
  int CallBuiltin(int id) override;
  // Empties the point buffer.
  void ResetRunState() override;
  // A message box captioned "puts()" with an OK button.
  void WriteMessage(std::string_view text) override;

  // --- The drawing target -------------------------------------------------------
  void SetDrawTarget(platform::gdi::HDC dc) { m_drawTarget = dc; }
  virtual platform::gdi::HDC GetDC() { return m_drawTarget; }

  // --- Operations other layers call ----------------------------------------------
  // The marker line: the polyline of a script array with the label written
  // along it at first, first + step, …; 1.
  virtual int MarkerLine(std::string_view label, int first, int step, int arrayHandle);
  // An arc clockwise in bearings (degrees from screen north) from the bearing
  // from to the bearing to, around (x, y); the platform's result.
  virtual int Sector(platform::gdi::HDC dc, int x, int y, int radius, double from, double to);
  // A line from (x, y) of the length along a bearing.
  virtual int Vector(platform::gdi::HDC dc, int x, int y, int length, double bearing);
  // Starts a program (the command line split as the original platform split
  // it, the program found on PATH, no shell); with wait the exit code after
  // its end, else 0; -1 when it cannot start or the line is too long.
  virtual int Exec(std::string_view commandLine, int wait);

  // --- File dialogs (results: 1 OK, 2 Cancel, 0 when the dialog cannot open) ---
  virtual int OpenMultiFileDlg(std::u16string_view folder, std::u16string_view filter);  // array handle or 0
  virtual int OpenFileDlgEx(kwxVariant& path, std::u16string_view extension, std::u16string_view fileName,
                            int flags, std::u16string_view filter);
  virtual int OpenFileDlg(kwxVariant& path, std::u16string_view folder, std::u16string_view filter);
  virtual int SaveFileDlg(kwxVariant& path, std::u16string_view extension, std::u16string_view fileName, int flags,
                          std::u16string_view filter);

  // The folder browser ("SelectFolderDlg*4"): 1 with the chosen folder in
  // path, 0 on Cancel or for a root that does not exist.
  virtual int SelectFolder(kwxVariant& path, std::u16string_view title, std::u16string_view root,
                           std::u16string_view initial);

  // The key of the running call site for the folder memory: the position
  // text without the line ("job.d[] main(): ").
  std::string FindFolderKey() const;
  // The folder remembered for a key ("" when none).
  std::string RememberedFolder(std::string_view key) const;
  void RememberFolder(std::string_view key, std::string_view folder);

 private:
  static const BuiltinRow<kwxWin32> kBuiltinRows[];
  // The runners of the rows: the drawing and dialog built-ins by groups that
  // switch on the position, two of their own.
  int RunDrawing(int position);
  int RunDialog(int position);
  int RunExec();
  int RunMarkerLine();
  // The points of a script array (x and y alternating; an odd last element
  // ignored) in the point buffer; their count.
  int LoadPoints(int arrayHandle);

  platform::gdi::HDC m_drawTarget = nullptr;
  std::vector<platform::gdi::POINT> m_points;
  std::vector<std::pair<std::string, std::string>> m_folders;  // call-site key, folder
};
