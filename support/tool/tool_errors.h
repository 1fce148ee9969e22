#pragma once
// Status codes of the tool library and the table store (0 is success).

enum ToolStatus : int {
  TOOL_OK = 0,
  TOOL_ERR_NULL = 4001,            // null handle, entry, folder, lock or argument
  TOOL_ERR_NO_HANDLER = 4002,      // no handler of that name in a chain
  TOOL_ERR_NO_MEMORY = 4003,       // out of memory (also: directory full, too many names)
  TOOL_ERR_NOT_FOUND = 4004,       // no entry, stream or name of that name
  TOOL_ERR_ROOT_SETUP = 4005,      // the store's root folder could not be set up
  TOOL_ERR_STARTED = 4006,         // the store is already started
  TOOL_ERR_NOT_LOCKABLE = 4009,    // a new folder's entry could not be locked
  TOOL_ERR_EXISTS = 4010,          // an entry of that name exists
  TOOL_ERR_NOT_STARTED = 4012,     // the store is not started
  TOOL_ERR_CREATE_FAILED = 4013,   // a folder heap or directory stream could not be made
  TOOL_ERR_DISPATCH = 4014,        // a chain dispatcher answered outside 0 to 3
  TOOL_ERR_BAD_STREAM = 4017,      // stream handle not open in its store, or failed to close
  TOOL_ERR_NOT_ALLOWED = 4018,     // operation not allowed in this mode
  TOOL_ERR_TIMEOUT = 4019,         // a lock was not obtained within its time
  TOOL_ERR_BAD_HEADER = 4021,      // wrong magic or version
  TOOL_ERR_WRITE = 4022,           // short write, failed page load or failed close
  TOOL_ERR_SEEK = 4023,            // file positioning failed
  TOOL_ERR_READ = 4024,            // short file read
  TOOL_ERR_SHORT_STREAM = 4025,    // fewer bytes left in the stream than asked for
  TOOL_ERR_SHARING = 4026,         // stream already open and sharing not asked for
  TOOL_ERR_CHECK_VALUE = 4027,     // check value at the end of a stream does not match
  TOOL_ERR_MULTI_PAGE = 4028,      // direct access to a stream of more than one page
  TOOL_ERR_POSITION = 4029,        // position out of range
};
