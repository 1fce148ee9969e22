#pragma once
// kwxProc: the script interpreter object and the base of the interpreter class
// chain (kwxProc ← kwxWin32 ← kwxComDB ← CtxProc ← kwxComAuto ← ApplicationProc).
//
// It owns what a running script touches: the value stack, the variables, the
// name maps through which code finds functions, variables and built-ins, and
// every object a script addresses by an integer handle (arrays, open files,
// directory searches). Handles are small numbers from 1, never addresses.
//
// Built-ins. Every class of the chain has a table of rows (builtin_row.h:
// name, argument count, runner), which scripts call as "StrLen*1"; the row at
// position k has the id base + k + 1. RegisterBuiltins of a derived class
// first calls its base's, then enters its own rows with RegisterRows, so a
// derived name replaces an equal base name. CallBuiltin of a derived class
// runs the ids of its own rows and passes every other id to its base; kwxProc
// is the last and answers -1 for an id no class knows. The shape of a derived
// dispatcher:
//
//   int Derived::CallBuiltin(int id) {
//     const BuiltinRow<Derived>* row = RowOf(id, kBase, Builtins());
//     if (!row) return Base::CallBuiltin(id);
//     return RunRow(id, kBase, *row, true);
//   }
//
// A built-in pops its arguments last first (each exactly once, with the Pop
// operations) and pushes exactly one result. Results of CallBuiltin: 0 ran,
// 1 the built-in raised an exception (the message names it), -2 the run is to
// end ("exit*1"), -1 no class knows the id.
//
// Error modes (m_errorMode, default 3): 0 store the message; 1 also write it
// with the position; 2 also write a state dump first; 3 and above throw
// kwxException, which the dispatcher turns into the end of the run. Argument
// type errors of the pops throw in every mode.
//
// One thread at a time uses an interpreter; it takes no locks.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/win/files.h"
#include "script/core/builtin_row.h"
#include "script/core/call_stack.h"
#include "script/core/light_text.h"
#include "script/core/opcodes.h"
#include "script/core/translator.h"
#include "script/core/value_slots.h"
#include "script/core/value_stack.h"
#include "script/core/values.h"

// The failure a built-in raises; the dispatcher reports it as "%s: %s" with the
// built-in's name.
class kwxException : public std::exception {
 public:
  explicit kwxException(std::string text) : m_text(std::move(text)) {}
  const char* what() const noexcept override { return m_text.c_str(); }
  const std::string& Text() const { return m_text; }

 private:
  std::string m_text;
};

// A variable: its name and the index of its value in the values array (its own
// index, or another variable's while it is an alias of that one).
struct kwxVariable {
  std::string name;
  std::int32_t valueIndex = -1;
};

// An array a script made with "ArCreate*1": positions 1 to count, and the
// position text of the call that made it.
struct kwxVarArray {
  std::vector<kwxVariant> items;
  std::string createdAt;
};

// The directory-search record of the current entry.
struct kwxFindData {
  std::uint32_t attrib = 0;  // 1 read-only, 2 hidden (a name starting with "."), 16 folder
  std::int64_t createTime = 0;  // seconds since 1970 (birth time, else the last write)
  std::int64_t accessTime = 0;
  std::int64_t writeTime = 0;
  std::uint32_t sizeBytes = 0;  // low 32 bits
  std::string name;
};

// One directory search ("ffindfirst*1"); handle = index + 1.
struct kwxFindFile {
  std::int32_t searchHandle = -1;  // -1: no search open, the record is free
  std::string folder;              // folder part of the pattern with its separator, or empty
  std::string fullPath;            // folder + name of the current entry
  kwxFindData data;
  std::filesystem::path diskFolder;  // where the folder was found on disk
  std::vector<platform::win::FoundEntry> entries;  // the matches, by name
  std::size_t current = 0;
};

// An open file ("fopen*2"); handle = index + 1, a null stream is a free entry.
struct kwxOpenFile {
  std::FILE* stream = nullptr;
  std::string openedAt;  // position text of the "fopen*2" call
  // Opened without "b": lines are read with CR LF as LF and texts written
  // with LF as CR LF, as text files were on the original platform.
  bool textMode = false;
};

// A named value kept across runs ("SetResource*2").
struct kwxResource {
  std::u16string name;
  kwxVariant value;
};

// The built-ins of kwxProc, by table position (see base_builtins.def).
enum class kwxBaseBuiltin : std::int32_t {
#define KWX_BASE_BUILTIN(identifier, name) identifier,
#include "script/core/base_builtins.def"
#undef KWX_BASE_BUILTIN
  Count
};

class kwxProc {
 public:
  static constexpr std::int32_t kBuiltinBase = 0x100000;
  // Ids up to kBuiltinBase are entry labels of script functions.
  static constexpr std::int32_t kFirstBuiltinId = kBuiltinBase + 1;
  static constexpr std::int32_t kScratchChars = 65535;  // 131070 bytes
  // Longest text a built-in builds (the scratch area less its terminator).
  static constexpr std::size_t kMaxResultChars = kScratchChars - 1;
  static constexpr int kTextRingSize = 32;
  // Largest "ArCreate*1" that is attempted: larger requests fail with "no
  // memory to create array" instead of committing gigabytes of empty values.
  static constexpr std::int32_t kMaxCreateItems = 1 << 26;

  // The rows of kwxProc's own table, in id order.
  static std::span<const BuiltinRow<kwxProc>> Builtins();
  static constexpr std::int32_t BuiltinId(kwxBaseBuiltin which) {
    return kBuiltinBase + static_cast<std::int32_t>(which) + 1;
  }

  kwxProc();
  // Closes open files (writing "*** %s unclosed file" for each through
  // kwxProc::WriteMessage), then frees the arrays.
  virtual ~kwxProc();
  kwxProc(const kwxProc&) = delete;
  kwxProc& operator=(const kwxProc&) = delete;

  // --- Built-in names and dispatch ---------------------------------------
  // Id for a name the builtin map lacks; -1 in every class.
  virtual int ResolveUnknownName(std::string_view name);
  virtual int CallBuiltin(int id);
  // Writes the parts of the state the selector bits choose (1 value stack,
  // 2 call stack, 4 sources, 8 all variables) through WriteMessage.
  virtual void DumpState(int selector);
  virtual void RegisterBuiltins();

  // --- Arrays (handles from 1; a failed check reports by the error mode) ---
  // Handle of a new array of size empty values; 0 with "no memory to create
  // array". A negative size throws std::invalid_argument.
  virtual int ArCreate(int size);
  // The new count; -1 for an illegal handle.
  virtual int ArAdd(int handle, const kwxVariant& value);
  // The count; -1 for an illegal handle.
  virtual int ArSize(int handle);
  // The element at position (1 to count), or null after "illegal array
  // handle" or "outbound index: %d".
  virtual const kwxVariant* ArElement(int handle, int position);
  // Deletes the array; handle 0 does nothing. Returns 0.
  virtual int ArFree(int handle);
  // Deletes every array, the last handle first, and empties the handle list.
  virtual void FreeAllArrays();

  // --- Files --------------------------------------------------------------
  // Handle of the file opened with the C library's mode text, or 0. Names may
  // use '\' or '/' and are found in another letter case when the exact name is
  // missing.
  virtual int FOpen(std::string_view name, std::string_view mode);
  // Closes the file; handle 0 does nothing. Returns 0.
  virtual int FClose(int handle);
  // Closes every open file, the last handle first, writing "*** %s unclosed
  // file" with the position text of its "fopen*2" call for each.
  virtual void CloseAllFiles();

  // --- Directory searches -------------------------------------------------
  // Handle of a search positioned on the first match of the pattern ('*' and
  // '?' in the last part), or 0 when nothing matches.
  virtual int FindFirst(std::string_view pattern);
  // 1 when positioned on the next match, 0 at the end or for an illegal handle.
  virtual int FindNext(int handle);
  // Ends the search and frees the handle. Returns 0.
  virtual int FindClose(int handle);
  // Folder part of the pattern and the current entry's name; empty for an
  // illegal handle.
  virtual std::string FindName(int handle);

  // Bytes of a value's binary image ("SizeOf*1", "fwrite*2"): 1, 2, 4 or 8
  // for numbers, dates and booleans by their type, a text's UTF-16 storage
  // before its first zero byte plus one, an array's element data; else 0.
  static std::uint32_t SizeOfValue(const kwxVariant& value);

  // --- Digest -------------------------------------------------------------
  // "MD5*1": the forty hexadecimal digits of the array's digest; an illegal
  // handle gives the digest of no bytes (after its report).
  virtual std::string HashArray(int handle);

  // --- Run state ----------------------------------------------------------
  // Called by hosts before they set the drawing target; nothing here.
  virtual void PrepareDrawingRun();
  // Clears per-run state after a failed built-in and around calls from
  // outside; nothing here, extended by every layer that keeps such state.
  virtual void ResetRunState();

  // --- Functions ----------------------------------------------------------
  // FindFunction, then CallFunction; -1 with "function '%s' is not found".
  virtual int CallFunctionByName(kwxVariant& result, std::string_view name);
  // Runs the function whose entry label record is entry: sets the pc to -2,
  // enters it and steps until a step answers non-zero. On -2 (returned) the
  // returned value goes to result; otherwise the state dump runs with the
  // selector 7. Returns the final step result.
  virtual int CallFunction(kwxVariant& result, int entry);
  // Entry of a function from the label map ("name*argc" or "source|name*argc"),
  // or -1.
  virtual int FindFunction(std::string_view name);
  // The same for a UTF-16 name (at most 255 bytes after conversion).
  virtual int FindFunctionW(std::u16string_view name);
  // The file-local function "source|" + name of the source of the record at
  // the pc (outside the code, of the current source); -1 when there is no
  // source or no such function.
  virtual int FindLocalFunction(std::string_view name);
  // Id of a built-in, else ResolveUnknownName.
  virtual int LookupBuiltin(std::string_view name);
  // File-local function, else global function, else built-in; the first
  // result that is not negative, else -1.
  virtual int FindCall(std::string_view name);
  // One step of the virtual machine: 0 go on, -2 the run is over, any other
  // value the text offset of the failing record (message set). CallFunction
  // runs the same machine without stopping after every record.
  virtual int Step();
  // Pushes a call frame for the entry (the index of a function's entry label
  // record) and binds its parameters; the next step runs the function's first
  // body record. 0, or the failing record's offset (message set) when the
  // entry is no label record or a parameter cannot be bound.
  virtual int EnterFunction(int entry);
  // Name of the loaded script module.
  virtual std::string GetSourceName() const;
  // Every message of the engine and of "puts*1": here the text and a new line
  // to the standard output; windowed hosts show it their way.
  virtual void WriteMessage(std::string_view text);

  // --- Arguments and results of built-ins -----------------------------------
  // The top value, VT_EMPTY included; valid until its slot is pushed over.
  kwxVariant& PopValue();
  // Any number type, reals truncated toward zero; else throws
  // "wrong argument type - number expected".
  std::int32_t PopInt();
  double PopDouble();
  // A text's UTF-16 units in place (no copy; valid for the rest of the
  // built-in call); else throws "wrong argument type - string expected".
  const char16_t* PopString();
  // The same text up to its first zero unit, as the text built-ins see it.
  std::u16string_view PopStringView();
  // A text as 8-bit text in the next slot of the 32-slot text ring; valid
  // until 32 further PopText calls.
  const char* PopText();
  // The variable an argument came from, to be assigned by the built-in; throws
  // "wrong argument reference" for a plain value. Valid until a variable is
  // added.
  kwxVariant& PopVarRef();
  // Pushes return 1, or 0 when the stack could not grow (nothing pushed).
  int PushValue(const kwxVariant& value);
  int PushInt(std::int32_t value);
  int PushDouble(double value);
  int PushReal(double value) { return PushDouble(value); }
  int PushStr(std::string_view text);  // 8-bit text
  // Pushes a copy of a UTF-16 text; a failed push is not reported.
  void PushValueOf(std::u16string_view text);

  // --- Messages -----------------------------------------------------------
  // "source[line] function(): " of the running code; "???" for a source or
  // function that is unknown, the line left out when it is negative.
  std::string FormatPosition() const;
  // An extension class's failure report: the message becomes the text; mode 0
  // stops there; mode 3 and above throw kwxException; mode 2 dumps the state
  // (selector 7); modes 1 and 2 then write the message alone when no built-in
  // runs, or "%s%s: %s" (position, the running row's key, message) when the
  // running id is one of the reporting class's rows, the position and the
  // message when it is a later class's, and nothing when it is at or below the
  // class's base.
  template <class Owner>
  void ReportBuiltinErrorText(int base, std::span<const BuiltinRow<Owner>> rows, std::string message) {
    const BuiltinRow<Owner>* running = RowOf(m_runningBuiltin, base, rows);
    ReportTableError(base, running ? running->key.View() : std::string_view(), std::move(message));
  }
  // Messages of the virtual machine; both answer the failing record's text offset.
  int ReportBadValue(int tag);
  int ReportMissingLabel(std::string_view name);

  // --- Handle checks ------------------------------------------------------
  // The object of a handle, else null after the message "illegal array handle:
  // %x" / "illegal file handle" / "illegal findfile handle" (which throws in
  // error mode 3 and above).
  kwxVarArray* ArrayFromHandle(int handle);
  std::FILE* FileFromHandle(int handle);
  kwxFindFile* FindFileFromHandle(int handle);

  // --- Variables ----------------------------------------------------------
  int FindVariable(std::string_view name) const;
  // A new variable owning a copy of value; returns its number.
  int AddVariable(std::string_view name, const kwxVariant& value);
  // A new variable with the empty-start value (empty, or the integer 0 when
  // the empty-start option is off).
  int AddDefaultVariable(std::string_view name);

  // --- Host interface: what the workbench calls from outside a run ---------
  // Sets a named variable (through an alias, the aliased one), creating it
  // when it does not exist; returns its number.
  int SetVariable(std::string_view name, const kwxVariant& value);
  // Removes a named variable: its name no longer resolves and its value is
  // cleared. Its number stays taken, since loaded code may address it; set
  // again, the variable gets that number back, so the same loaded code sees
  // the new value. False when there is no such variable.
  bool DeleteVariable(std::string_view name);
  bool RemoveVariable(std::string_view name) { return DeleteVariable(name); }
  // The array operations without exceptions (the message is set on failure):
  // a new empty array's handle or 0; the new count or -1; the count or -1; a
  // copy of element position (from 1) or the integer 0; 0.
  int NewArray();
  int ArrayAppend(int handle, const kwxVariant& value);
  int ArrayCount(int handle);
  kwxVariant ArrayItem(int handle, int position);
  int FreeArray(int handle);

  // Runs a built-in by its table name as a script's call of it would, for
  // hosts whose operations a built-in serves (the Java natives): the
  // arguments in order, each marked output passed as a variable the
  // built-in may assign (its value comes back in place). The result, or
  // nothing when no class knows the name or the built-in failed (the
  // message tells why). The value stack is left as it was found.
  struct BuiltinArgument {
    kwxVariant value;
    bool output = false;
  };
  std::optional<kwxVariant> CallBuiltinWith(std::string_view name, std::span<BuiltinArgument> arguments);
  // The same for a built-in's id, for hosts that found it among the rows
  // when they were compiled; nothing for an id no class knows.
  std::optional<kwxVariant> CallBuiltinById(std::int32_t id, std::span<BuiltinArgument> arguments);

  // --- Settings and state read by hosts -----------------------------------
  int ErrorMode() const { return m_errorMode; }
  // Keeps the low 8 bits, as a signed mode; returns the previous mode.
  int SetErrorMode(int mode);
  const std::string& Message() const { return m_message; }
  void SetMessage(std::string text) { m_message = std::move(text); }
  const std::vector<std::string>& FunctionNames() const { return m_functionNames; }
  const std::vector<std::string>& SourceNames() const { return m_sourceNames; }
  int RunningBuiltin() const { return m_runningBuiltin; }
  // Stores the folder with a trailing separator (a backslash is added when it
  // ends in neither '\' nor '/'); the translator finds includes written in
  // angle brackets there.
  void SetScriptFolder(std::string_view folder);
  const std::string& GetScriptFolder() const { return m_scriptFolder; }
  // Scratch area for built-ins that build text results (kScratchChars units).
  char16_t* Scratch() { return m_scratch.get(); }
  kwxStack& ValueStack() { return m_stack; }

  // Empties the program tables (values, variables, the call stack, the code,
  // the four maps, function and source names, the value stack) and registers
  // the built-ins again through the most derived class, as an assembly starts.
  // Arrays, files and searches stay.
  void ResetProgram();

  // --- Compile driver (compile_driver.cpp) -----------------------------------
  // Compiles a ".d" source into this interpreter: translates it, writes the
  // instruction text beside it when the write option is set, and assembles
  // it. Without a text the file is read (a '\' or '/' path, found in another
  // letter case when need be), and a file that was compiled last and has not
  // changed since is not compiled again. A given text is always translated.
  // 0 loaded (or unchanged), 1 nothing to load (unreadable file, empty
  // translation), otherwise the translator's result (error offset plus one)
  // or the assembler's (line). The message holds the report or the error.
  int CompileFile(std::string_view path, std::optional<std::string_view> text = std::nullopt);
  // Assembles instruction text (a ".da" file the caller read) as the module
  // named name; the assembler's result.
  int LoadCode(std::string_view text, std::string_view name);
  // Runs a compiled function ("name*argc"); the caller pushed its arguments.
  // 0 when it completed, else CallFunctionByName's error result. Verbosity 0
  // writes nothing; 1 writes errors; 2 also the report of a completed run
  // ("add() completed: 5   elapsed time 0.000").
  int RunFunction(std::string_view name, int verbosity, kwxVariant* result = nullptr);
  // Compiles a file in a fresh interpreter with the write option set (its
  // listing is the ".da" file beside the source) and this interpreter's script
  // folder; copies its message. This interpreter's program is not touched.
  int CompileToListing(std::string_view path, std::string& message);
  // Write option: CompileFile writes the instruction text beside the source.
  void SetWriteOption(bool on) { m_writeOption = on ? 1 : 0; }
  bool WriteOption() const { return m_writeOption != 0; }
  kwxTranslator& Translator() { return m_translator; }

  // --- Assembler (assembler.cpp) ------------------------------------------
  // Replaces the loaded program by the instruction text (8-bit; it ends at its
  // size or at a zero byte). 0 on success, with the pc at 0 and no position;
  // else the 1-based line of the failing line, with ".code.[%d]: %s" as the
  // message (the tables then hold the lines before it; do not run them). The
  // text is not kept: operands are copied into the records.
  int Assemble(std::string_view text);

  // --- Loaded program and run state, read by hosts and tests ---------------
  const std::vector<kwxOperator>& Code() const { return m_code; }
  const kwxCallStack& CallStack() const { return m_callStack; }
  std::int32_t Pc() const { return m_pc; }
  std::int32_t CurrentLine() const { return m_line; }
  const std::vector<kwxVariable>& Variables() const { return m_variables; }
  // The value a variable uses (through an alias, the aliased one's), or null.
  const kwxVariant* VariableValue(std::string_view name) const;

 protected:
  // The row of an id among a class's rows; null for an id outside them and
  // for a retired place.
  template <class Owner>
  static const BuiltinRow<Owner>* RowOf(int id, int base, std::span<const BuiltinRow<Owner>> rows) {
    if (id <= base || static_cast<std::size_t>(id - base) > rows.size()) return nullptr;
    const BuiltinRow<Owner>& row = rows[static_cast<std::size_t>(id - base - 1)];
    return row.key.Retired() ? nullptr : &row;
  }
  // Enters a class's rows, from the last to the first (so that the first of
  // two equal keys in one table wins); retired places are left out.
  template <class Owner>
  void RegisterRows(int base, std::span<const BuiltinRow<Owner>> rows) {
    for (std::size_t k = rows.size(); k-- > 0;)
      if (!rows[k].key.Retired())
        m_builtinMap.insert_or_assign(std::string(rows[k].key.View()), base + static_cast<std::int32_t>(k) + 1);
  }
  // Runs a row of the class Owner, which this interpreter is: its runner, or
  // its group runner with the row's position (see RunBuiltin for the rest).
  template <class Owner>
  int RunRow(int id, int base, const BuiltinRow<Owner>& row, bool recordRunning) {
    Owner& self = static_cast<Owner&>(*this);
    return RunBuiltin(id, row.key.Text(), recordRunning,
                      [&] { return row.run ? (self.*row.run)() : (self.*row.runGroup)(id - base); });
  }

  // Runs one built-in of a class's own table. recordRunning stores the id as
  // the running built-in while it runs (every class but kwxWin32). Any
  // exception ends the built-in: the message becomes "%s: %s" (the name and a
  // kwxException's text), "%s: memory exception" or "%s: exception", the
  // running id 0, the run state is reset, and the answer is 1.
  template <class Body>
  int RunBuiltin(int id, const char* name, bool recordRunning, Body&& body) {
    if (recordRunning) m_runningBuiltin = id;
    int code;
    try {
      code = body();
    } catch (const kwxException& error) {
      return BuiltinFailed(name, error.Text());
    } catch (const std::bad_alloc&) {
      return BuiltinFailed(name, "memory exception");
    } catch (...) {
      return BuiltinFailed(name, "exception");
    }
    if (recordRunning) m_runningBuiltin = 0;
    return code;
  }
  int BuiltinFailed(const char* name, std::string_view text);

  // A failure of kwxProc's own operations: the message is set, and in error
  // mode 3 and above kwxException is thrown.
  void Fail(std::string message);

  // The report of ReportBuiltinErrorText, given the running row's key (empty
  // when the running id is none of the reporting class's rows).
  void ReportTableError(int base, std::string_view runningKey, std::string message);

  // One member per built-in of kwxProc's table, named after its row in
  // base_builtins.def; each group lives in its own file (builtins_text.cpp,
  // builtins_arrays.cpp, ...). Each pops its arguments, pushes one result and
  // answers CallBuiltin's code.
#define KWX_BASE_BUILTIN(identifier, name) int Builtin_##identifier();
#include "script/core/base_builtins.def"
#undef KWX_BASE_BUILTIN

  // The open-file entry of a handle, else null after "illegal file handle".
  kwxOpenFile* OpenFileFromHandle(int handle);
  // "ArSetAt*3", "ArInsertAt*3" and "ArRemoveAt*2" around their edit.
  template <class Edit>
  int EditArrayAt(int handle, int position, std::size_t extraPositions, Edit edit);
  // True when position lies in 1 to last, else false after "outbound index:
  // %d" (which throws in error mode 3 and above).
  bool ArrayPositionValid(int position, std::size_t last);
  // The resource named name (without regard to case), searched from the last;
  // m_resources.end() when there is none.
  std::vector<kwxResource>::iterator FindResource(std::u16string_view name);
  // The local date of a file time or a "Long2DateTime*1" argument (seconds
  // since 1970, of which the low 32 bits count); 0.0 before 1970.
  static double DateOfSeconds(std::int64_t seconds);
  // The binary reads "freadi1*2" to "freadr8*2".
  int ReadBinaryNumber(std::size_t size, bool real);
  // "cannot parse format string '%s'" of "StrScan*3" and "fscanf*3".
  void FailScanFormat(std::u16string_view format);

  // Offset in the instruction text of the record at the pc, which the virtual
  // machine answers for a failed step. With the pc outside the code it is the
  // length of the text (-1 while no code is loaded), so a failure never reads
  // as 0 ("go on") or -2 ("the run is over").
  int CurrentTextOffset() const;

  // A declaration of the instruction text: the variable's start value, made
  // or replaced (assembler.cpp).
  void DeclareVariable(const std::string& name, const kwxVariant& value);

  // --- Virtual machine (vm.cpp) ---------------------------------------------
  // Runs records from the pc until a step result is not 0, or one record when
  // singleStep is set.
  int Execute(bool singleStep);
  // The loop; kOpenEnd checks after every record whether the run stepped
  // past the end of the code, which closed code makes impossible.
  template <bool kSingleStep, bool kOpenEnd>
  int Run();
  // True when the code ends in a record that never steps on to the next (a
  // return or a goto): jumps land after labels and returns after calls, so no
  // record of it leads past the end.
  bool CodeIsClosed() const;
  // Failures of the running record: the message becomes the position text and
  // the text; the result is the record's offset.
  int FailRun(std::string_view text);
  int FailEmptyStack();
  [[gnu::cold]] int FailOutsideCode(std::int32_t pc);
  // A push that found no room; names the constant or the variable and function.
  [[gnu::cold]] int FailPush(const kwxOperator& op);
  // The variable a push or pop names (cached in the record); -1 with the
  // message set when there is none and none can be made.
  int ResolveVariable(kwxOperator& op);
  // The label record of a jump (cached); -1 with the message set.
  int ResolveJump(kwxOperator& op);
  // Caches the label record of a jump and where the jump lands; false, with
  // nothing changed and no message, when there is no such label.
  bool LookUpJump(kwxOperator& op);
  // The id of a callee (cached unless the call is dynamic); -1 with the
  // message set.
  int ResolveCall(kwxOperator& op);
  // Makes the push that starts a run dispatch the run as one when the run's
  // names are resolved; false while one is not.
  bool PrepareFusedRun(kwxOperator& first);
  // Arguments a call may take straight from their pushes, at most.
  static constexpr int kMaxDirectArguments = 8;
  // Marks the first of the pushes that give a resolved call of a script
  // function its arguments, when each pushes a variable that is resolved or
  // a number literal and the function's opening pops exactly as many into
  // parameters bound before; false, with nothing changed, otherwise.
  bool PrepareArgumentCall(kwxOperator& call);
  // The run "push x; push y; add; pop x" (x = x + y, x += y) of a text x,
  // executed as an append to x's own value, which keeps room to grow: a
  // text built by appending is not copied whole at every append. False,
  // with nothing changed, for any other run or a y that does not append.
  bool AppendInPlace(const kwxOperator* run);
  // Fills the free stack slot with what "add" makes of a text and a value
  // (a copy of the text with the value appended), without pushing the value
  // first. False, with nothing pushed, for a value that does not append or
  // when memory runs out.
  bool PushConcatenation(kwxStackItem& slot, const kwxVariant& text, const kwxVariant& value);
  // Binds one parameter of a function being entered.
  int BindParameter(kwxOperator& op);
  // Binds a parameter whose variable exists to the popped argument.
  void RebindParameter(std::int32_t var, kwxStackItem& argument);
  // Makes the variable use the value m_values[valueIndex] (its own, or an
  // aliased one), keeping m_slots in step.
  void BindValue(std::int32_t var, std::int32_t valueIndex) {
    m_variables[static_cast<std::size_t>(var)].valueIndex = valueIndex;
    m_slots.Variable(static_cast<std::size_t>(var)) = &m_values[static_cast<std::size_t>(valueIndex)];
  }
  // Appends a value slot and returns its index; when m_values moves, every
  // variable's entry in m_slots is taken again.
  std::int32_t AppendValue(const kwxVariant& value);
  // The type rules of the arithmetic and comparison instructions for the two
  // top items (the fast integer cases are inline in Run).
  int BinaryOperation(int opcode);
  // Jump tests: 1 true, 0 false, -1 failed (message set). peek selects the
  // rules of gosif and gosifn.
  int TruthForJump(const kwxVariant& value, bool peek);

  // String-keyed maps that a std::string_view can search without a copy.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  using NameMap = std::unordered_map<std::string, std::int32_t, NameHash, std::equal_to<>>;
  static std::int32_t Lookup(const NameMap& map, std::string_view name);

  // 8-bit copies of text arguments, reused in turn.
  LightText m_textRing[kTextRingSize];
  int m_textRingNext = 0;
  kwxCallStack m_callStack;
  std::vector<kwxOperator> m_code;
  std::int32_t m_codeTextLength = -1;  // length of the assembled text; -1 before any
  std::vector<kwxFindFile> m_findFiles;
  std::int32_t m_pc = 0;
  std::int32_t m_functionIndex = -1;
  std::int32_t m_sourceIndex = -1;
  std::int32_t m_line = -1;
  std::int32_t m_runningBuiltin = 0;
  // CompileFile's module time when no file's time belongs to the program.
  static constexpr std::int64_t kNoModuleTime = std::numeric_limits<std::int64_t>::min();
  std::string m_moduleName;
  std::int64_t m_moduleTime = kNoModuleTime;  // modification time of the loaded source file
  kwxTranslator m_translator;
  std::vector<std::string> m_functionNames;
  std::vector<std::string> m_sourceNames;
  std::vector<kwxVariant> m_values;
  std::vector<kwxVariable> m_variables;
  // The value each variable uses, &m_values[valueIndex], and the literals of
  // resolved pushes: the machine reads and writes a variable through one
  // pointer instead of two indices and two tables. BindValue and AppendValue
  // keep the variables' entries in step.
  kwxValueSlots m_slots;
  NameMap m_variableMap;      // variable name → variable number
  NameMap m_removedVariables;  // name of a removed variable → its number, taken back when it is set again
  NameMap m_functionNameMap;  // function name → index in m_functionNames
  NameMap m_labelMap;         // label word → index of its label record
  NameMap m_builtinMap;       // "name*argc" → built-in id
  kwxStack m_stack;
  std::string m_scriptFolder;
  std::unique_ptr<char16_t[]> m_scratch;
  std::int32_t m_writeOption = 0;
  std::int32_t m_emptyStart = 1;
  std::int32_t m_verbosity = 1;
  std::int8_t m_errorMode = 3;
  std::string m_message;
  std::vector<std::unique_ptr<kwxVarArray>> m_arrays;  // handle n is entry n - 1; null is free
  std::vector<kwxOpenFile> m_files;
  std::vector<kwxResource> m_resources;  // searched from the last entry

 private:
  // DumpState's work, which may run out of memory.
  void WriteStateDump(int selector);

  static const BuiltinRow<kwxProc> kBuiltinRows[];
  std::string m_textConversion;  // reused by PopText
};
