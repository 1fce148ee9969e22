// The variable table and the interface through which the workbench hands
// values to scripts from outside a run (variables it sets before a call,
// arrays it builds and reads).

#include "script/core/interpreter.h"

int kwxProc::FindVariable(std::string_view name) const { return Lookup(m_variableMap, name); }

int kwxProc::AddVariable(std::string_view name, const kwxVariant& value) {
  const auto number = static_cast<std::int32_t>(m_variables.size());
  // Room for the entry first, so that nothing below needs undoing when it
  // cannot be had.
  m_slots.ReserveVariable();
  AppendValue(value);
  try {
    m_variables.push_back(kwxVariable{std::string(name), number});
    m_variableMap.insert_or_assign(std::string(name), number);
  } catch (...) {
    // Keep values and variables parallel.
    m_values.pop_back();
    if (m_variables.size() > static_cast<std::size_t>(number)) m_variables.pop_back();
    throw;
  }
  m_slots.AppendVariable(&m_values[static_cast<std::size_t>(number)]);
  return number;
}

std::int32_t kwxProc::AppendValue(const kwxVariant& value) {
  const kwxVariant* before = m_values.data();
  m_values.push_back(value);
  if (m_values.data() != before) {
    // A parameter may still name a slot that a host call has given back
    // (see CallBuiltinWith); it is bound again before the machine reads it,
    // and meanwhile points at its own value rather than past the end.
    for (std::size_t var = 0; var < m_slots.VariableCount(); ++var) {
      const auto index = static_cast<std::size_t>(m_variables[var].valueIndex);
      m_slots.Variable(var) = &m_values[index < m_values.size() ? index : var];
    }
  }
  return static_cast<std::int32_t>(m_values.size() - 1);
}

int kwxProc::AddDefaultVariable(std::string_view name) {
  kwxVariant start;
  if (!m_emptyStart) start.InitInt(0);
  return AddVariable(name, start);
}

int kwxProc::SetVariable(std::string_view name, const kwxVariant& value) {
  int number = FindVariable(name);
  if (number < 0) {
    const auto removed = m_removedVariables.find(name);
    if (removed == m_removedVariables.end()) return AddVariable(name, value);
    number = removed->second;
    kwxVariable& variable = m_variables[static_cast<std::size_t>(number)];
    variable.name.assign(name);
    m_variableMap.insert_or_assign(std::string(name), number);
    m_removedVariables.erase(removed);
  }
  m_values[static_cast<std::size_t>(m_variables[static_cast<std::size_t>(number)].valueIndex)].Assign(value);
  return number;
}

bool kwxProc::DeleteVariable(std::string_view name) {
  const auto it = m_variableMap.find(name);
  if (it == m_variableMap.end()) return false;
  const auto number = static_cast<std::size_t>(it->second);
  m_variableMap.erase(it);
  m_removedVariables.insert_or_assign(std::string(name), static_cast<std::int32_t>(number));
  // Only the variable's own value is cleared: through an alias it would be
  // another variable's.
  m_variables[number].name.clear();
  BindValue(static_cast<std::int32_t>(number), static_cast<std::int32_t>(number));
  m_values[number].Clear();
  return true;
}

// The host calls these outside a run, where no dispatcher would catch the
// exception error mode 3 raises: a failure gives the failure value, and the
// message stays set.

int kwxProc::NewArray() {
  try {
    return ArCreate(0);
  } catch (const kwxException&) {
    return 0;
  }
}

int kwxProc::ArrayAppend(int handle, const kwxVariant& value) {
  try {
    return ArAdd(handle, value);
  } catch (const kwxException&) {
    return -1;
  }
}

int kwxProc::ArrayCount(int handle) {
  try {
    return ArSize(handle);
  } catch (const kwxException&) {
    return -1;
  }
}

kwxVariant kwxProc::ArrayItem(int handle, int position) {
  kwxVariant item;
  try {
    if (const kwxVariant* element = ArElement(handle, position)) {
      item = *element;
      return item;
    }
  } catch (const kwxException&) {
  }
  item.InitInt(0);
  return item;
}

int kwxProc::FreeArray(int handle) {
  try {
    return ArFree(handle);
  } catch (const kwxException&) {
    return 0;
  }
}
