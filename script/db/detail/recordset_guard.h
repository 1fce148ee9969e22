#pragma once
// The guard every DBRecordset operation runs its work in (shared by the files
// that implement DBRecordset).

#include <new>

#include "script/db/db_error.h"
#include "script/db/db_recordset.h"
#include "script/db/detail/recordset_cursor.h"

namespace script::db {

template <class Work>
int DBRecordset::OnCursor(Work work) {
  if (!m_cursor) return Failed("Recordset is not opened");
  try {
    return work(*m_cursor);
  } catch (const DbFailure& failure) {
    return Failed(failure);
  } catch (const std::bad_alloc&) {
    return Failed("No Memory");
  }
}

}  // namespace script::db
