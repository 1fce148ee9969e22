#pragma once
// Status codes of the chart-opening library (Load_) and the readers and
// writers under it (0 is success).

enum LoadStatus : int {
  LOAD_OK = 0,
  LOAD_ERR_NULL = 4001,           // null handle
  LOAD_ERR_BAD_ARGUMENT = 10002,  // bad argument
  LOAD_ERR_NO_MEMORY = 10004,     // no memory
  LOAD_ERR_NOT_SUPPORTED = 10009, // file kind not supported for saving
  LOAD_ERR_DCF_OPEN = 10013,      // DCF file cannot be opened or created
  LOAD_ERR_NOT_FOUND = 10017,     // not registered or not found
  LOAD_ERR_NOT_DCF = 10018,       // not a DCF file
  LOAD_ERR_LOADER = 10027,        // a loader failed
  LOAD_ERR_DCF_TABLE_STREAM = 10028,     // a feature-table stream cannot be written
  LOAD_ERR_DCF_TOPOLOGY_STREAM = 10029,  // the topology streams cannot be written
  LOAD_ERR_DCF_METR = 10030,             // "Core" cannot be written; "Metr" missing on reading
  LOAD_ERR_DCF_CORE = 10031,             // "Core" missing on reading
  LOAD_ERR_DCF_HEADER = 10032,           // "Hdr" missing, or one of its dictionaries cannot be loaded
  LOAD_ERR_REGISTRY = 10033,      // registry or mutex failure
  LOAD_ERR_INCOMPLETE_CHART = 10050,  // a chart loaded incomplete would replace an existing file
  LOAD_ERR_OBJECTS_LEFT_OUT = 10051,  // an S-57 cell leaving out the chart's cartographic objects would replace a file
};
